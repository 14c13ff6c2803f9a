// Conventional memory: one arena of paragraphs from ARENA_BASE, handed out by DOS functions 48h,
// 49h and 4Ah. The program's code and data segment sit at its bottom, as they do after EXEC.
#include "platform/dos_memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/dos.h"

namespace {

constexpr uint16_t ARENA_BASE = 0x0100;          // first paragraph after DOS and the PSP
constexpr uint32_t PROGRAM_PARAGRAPHS = 0x2000;  // 64 KB of code and the 64 KB data segment
constexpr uint32_t MAX_ARENA_KB = 1024;          // an arena index is 16 bits of paragraphs
constexpr uint16_t DEVICE_SEGMENT_STEP = 0x0800; // A000h, B000h, B800h, C000h, F000h

struct FarBlock {
    uint32_t start; // paragraph index in the arena
    uint32_t paragraphs;
};

struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// The arena comes from calloc, whose fresh pages the host maps as zeros on first touch: the
// program's run pays only for the memory it uses, not for clearing all of it.
struct DosMemory {
    std::unique_ptr<uint8_t, FreeBytes> bytes;
    size_t size = 0; // bytes of the arena, 0 when the host had none to give
    uint32_t paragraphs = 0;
    std::vector<FarBlock> blocks; // sorted by start; the program's own block first
};

DosMemory dos_memory;

uint16_t block_segment(uint32_t start)
{
    return uint16_t(ARENA_BASE + start);
}

// A block must not start on a multiple of 800h: the memory map sends those segments (and the
// 64 KB steps of the block from them) to the display adapter and the ROMs.
uint32_t usable_start(uint32_t start)
{
    return block_segment(start) % DEVICE_SEGMENT_STEP == 0 ? start + 1 : start;
}

// Paragraphs a block can have in the gap [start, end).
uint32_t gap_room(uint32_t start, uint32_t end)
{
    uint32_t first = usable_start(start);
    return first < end ? end - first : 0;
}

uint32_t gap_end(size_t block_after)
{
    return block_after < dos_memory.blocks.size() ? dos_memory.blocks[block_after].start
                                                  : dos_memory.paragraphs;
}

uint32_t largest_gap()
{
    uint32_t largest = 0;
    for (size_t i = 0; i < dos_memory.blocks.size(); ++i) {
        const FarBlock& b = dos_memory.blocks[i];
        largest = std::max(largest, gap_room(b.start + b.paragraphs, gap_end(i + 1)));
    }
    return largest;
}

int find_block(uint16_t segment)
{
    for (size_t i = 1; i < dos_memory.blocks.size(); ++i)
        if (block_segment(dos_memory.blocks[i].start) == segment)
            return int(i);
    return -1;
}

} // namespace

void reset_dos_memory(uint32_t arena_kb)
{
    arena_kb = std::min(arena_kb, MAX_ARENA_KB);
    dos_memory = DosMemory{};
    dos_memory.paragraphs = arena_kb * 64;
    dos_memory.size = size_t(dos_memory.paragraphs) * 16;
    dos_memory.bytes.reset(static_cast<uint8_t*>(std::calloc(dos_memory.size, 1)));
    if (!dos_memory.bytes)
        dos_memory.size = dos_memory.paragraphs = 0;
    uint32_t program = std::min(PROGRAM_PARAGRAPHS, dos_memory.paragraphs);
    dos_memory.blocks.push_back(FarBlock{0, program});
}

uint8_t* conventional_address(uint16_t seg, uint16_t off, uint32_t count)
{
    uint32_t index = uint32_t(uint16_t(seg - ARENA_BASE)) * 16 + off;
    if (index > dos_memory.size || count > dos_memory.size - index)
        return nullptr;
    return dos_memory.bytes.get() + index;
}

// 48h: BX paragraphs -> AX segment; on refusal AX 8 and BX the largest block DOS could give.
void dos_allocate(Regs& r)
{
    std::vector<FarBlock>& blocks = dos_memory.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint32_t start = usable_start(blocks[i].start + blocks[i].paragraphs);
        uint32_t end = gap_end(i + 1);
        if (r.bx != 0 && start < end && end - start >= r.bx) {
            blocks.insert(blocks.begin() + long(i) + 1, FarBlock{start, r.bx});
            r.ax = block_segment(start);
            r.carry = false;
            return;
        }
    }
    uint32_t largest = largest_gap();
    dos_fail(r, DOS_ERROR_NO_MEMORY);
    r.bx = uint16_t(std::min<uint32_t>(largest, 0xFFFF));
}

// 49h: ES the segment of a block from 48h.
void dos_free(Regs& r)
{
    int i = find_block(r.es);
    if (i < 0)
        return dos_fail(r, DOS_ERROR_BAD_BLOCK);
    dos_memory.blocks.erase(dos_memory.blocks.begin() + i);
    r.carry = false;
}

// 4Ah: ES the block, BX its new size; on refusal AX 8 and BX the most it could have.
void dos_resize(Regs& r)
{
    int i = find_block(r.es);
    if (i < 0)
        return dos_fail(r, DOS_ERROR_BAD_BLOCK);
    FarBlock& b = dos_memory.blocks[size_t(i)];
    uint32_t room = gap_end(size_t(i) + 1) - b.start;
    if (r.bx > room || r.bx == 0) {
        dos_fail(r, DOS_ERROR_NO_MEMORY);
        r.bx = uint16_t(std::min<uint32_t>(room, 0xFFFF));
        return;
    }
    b.paragraphs = r.bx;
    r.carry = false;
}
