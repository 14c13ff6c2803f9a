// The machine as the system code sees it: I/O ports, interrupt services called as functions,
// conventional and display memory as segment:offset. Nothing else of the host shows through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pixel_path.h"

// Display adapter chip sets whose bank registers the program drives.
enum ChipSet : uint8_t { CHIP_TSENG = 0, CHIP_PARADISE = 1, CHIP_VIDEO7 = 2 };

// I/O ports. port_out16 writes the low byte to port and the high byte to port + 1, as OUT DX,AX
// does on an 8-bit-decoded VGA register pair. port_out_bus logs and routes every write.
uint8_t port_in(uint16_t port);
uint16_t port_in16(uint16_t port);
void port_out_bus(uint16_t port, uint8_t value);
inline void port_out(uint16_t port, uint8_t value)
{
    if (port == 0x3CF && pixel_path.bit_mask_port) {
        pixel_path.bit_mask_planes = value * 0x01010101u;
        return;
    }
    port_out_bus(port, value);
}
void port_out16(uint16_t port, uint16_t value);

// Processor interrupt flag (CLI/STI). The bank-switching code disables interrupts around its
// port writes; DOS enters the Ctrl-C handler only while they are enabled.
void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();

// Register set of an interrupt call. In this port a near pointer is a host pointer into the
// program's data, so the buffer that DS:DX, ES:DX or ES:DI would name is passed in `data`
// (ds and es are carried but not needed to find it).
struct Regs {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    bool carry;
    void* data;
    void* es_di_data; // the second buffer of a call that names two (56h's new name at ES:DI)
};
inline uint8_t high_byte(uint16_t v)
{
    return uint8_t(v >> 8);
}
inline uint8_t low_byte(uint16_t v)
{
    return uint8_t(v);
}
inline uint16_t make_word(uint8_t high, uint8_t low)
{
    return uint16_t(high << 8 | low);
}

void int10(Regs& r); // video BIOS
void int21(Regs& r); // DOS

// Interrupt vectors (DOS functions 35h and 25h). The entries this program installs are plain
// functions; a handler that ends the program never returns to the interrupted call.
using InterruptHandler = void (*)();
InterruptHandler get_vector(uint8_t number);
void set_vector(uint8_t number, InterruptHandler handler);

// Memory as segment:offset. Segment A000h is the display window (B000h the next 64 KB of each
// plane in 16-colour modes), B800h the colour text buffer; every other segment is conventional
// memory handed out by DOS. A block move stays inside its 64 KB window: off + count <= 65536.
// mem_read_bus and mem_write_bus take every access the pixel path (pixel_path.h) does not.
uint8_t mem_read_bus(uint16_t seg, uint16_t off);
void mem_write_bus(uint16_t seg, uint16_t off, uint8_t value);
inline uint8_t mem_read(uint16_t seg, uint16_t off)
{
    PixelPath& path = pixel_path;
    uint32_t word = plane_window_word(seg, off);
    if (word < path.read_words) {
        path.latch = path.read_window[word];
        return uint8_t(path.latch >> path.read_shift);
    }
    return mem_read_bus(seg, off);
}
inline void mem_write(uint16_t seg, uint16_t off, uint8_t value)
{
    PixelPath& path = pixel_path;
    uint32_t word = plane_window_word(seg, off);
    if (word < path.write_words) {
        uint32_t mask = path.bit_mask_planes;
        uint32_t colour = COLOUR_PLANES[value & 0x0F];
        path.write_window[word] = (colour & mask) | (path.latch & ~mask);
        ++*path.generation;
        return;
    }
    mem_write_bus(seg, off, value);
}
void mem_read_block(uint16_t seg, uint16_t off, uint8_t* to, uint32_t count);
void mem_write_block(uint16_t seg, uint16_t off, const uint8_t* from, uint32_t count);
void mem_fill(uint16_t seg, uint16_t off, uint8_t value, uint32_t count);
// A far block of the program's own as a huge pointer MK_FP(seg, 0) reaches it: `bytes` of
// conventional memory from seg:0, its 64 KB pieces one behind the other, or null when they are
// not all conventional memory (a display or ROM segment, or the end of the arena). Lets a
// table that is searched byte by byte live in a DOS block without a call per access.
uint8_t* far_data(uint16_t seg, uint32_t bytes);

// Disk transfer area filled by find-first and find-next (DOS 4Eh, 4Fh), 43 bytes.
#pragma pack(push, 1)
struct DiskTransferArea {
    uint8_t reserved[21];
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(DiskTransferArea) == 43, "DOS DTA is 43 bytes");

// File attributes of find-first, 43h and the create calls.
constexpr uint16_t FILE_ATTR_READ_ONLY = 0x01;
constexpr uint16_t FILE_ATTR_DIRECTORY = 0x10;
