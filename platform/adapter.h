// The emulated EGA/VGA/Super-VGA adapter: its register groups, display memory and the video
// BIOS state. Internal to the adapter files; the rest of the machine sees pc.h and
// display_output.h.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/display_output.h"
#include "platform/machine.h"
#include "platform/pixel_path.h"

constexpr uint32_t BANK_SIZE = 0x10000;       // one 64 KB window
constexpr uint32_t TEXT_BUFFER_SIZE = 0x8000; // the 32 KB colour text area at B800h
constexpr int SEQUENCER_REGISTERS = 256;
constexpr int GRAPHICS_REGISTERS = 256;
constexpr int ATTRIBUTE_REGISTERS = 0x15;
constexpr int CRTC_REGISTERS = 256;
constexpr int DAC_ENTRIES = 256;
constexpr int PALETTE_REGISTERS = 16;
constexpr int VIDEO7_EXTENDED_FIRST = 0x80; // Video7 extension registers are SR 80h-FFh
constexpr int VIDEO7_EXTENDED_COUNT = 0x80;

constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint16_t UPPER_PLANE_SEGMENT = 0xB000;
constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t ROM_SEGMENT = 0xC000; // video BIOS ROM: the static functionality table
constexpr uint16_t STATIC_TABLE_OFFSET = 0x0100;
constexpr int ROM_SIZE = 0x200;

// One bit per plane becomes one byte per plane, so a mask is one AND on a memory word.
inline uint32_t planes_of(uint8_t bits)
{
    return COLOUR_PLANES[bits & 0x0F];
}

enum MemoryKind : uint8_t { MEMORY_TEXT, MEMORY_PLANAR, MEMORY_PACKED };

struct Sequencer {
    uint8_t index = 0;
    uint8_t regs[SEQUENCER_REGISTERS] = {};
    uint32_t map_mask_planes = 0xFFFFFFFF; // Map Mask spread to one byte per plane
};

struct GraphicsController {
    uint8_t index = 0;
    uint8_t regs[GRAPHICS_REGISTERS] = {};
    uint8_t write_mode = 0;
    uint8_t read_mode = 0;
    uint8_t read_shift = 0; // Read Map Select x 8: the plane's byte within a memory word
    uint8_t rotate = 0;
    uint8_t function = 0; // 0 replace, 1 AND, 2 OR, 3 XOR with the latches
    // The Bit Mask and the latches live in pixel_path (pc.h), which the fast CPU path reads.
    uint32_t set_reset_planes = 0;
    uint32_t enable_set_reset_planes = 0;
    uint32_t compare_planes = 0;
    uint32_t care_planes = 0;
};

struct AttributeController {
    bool expect_index = true;   // the address/data flip-flop
    bool palette_source = true; // Palette Address Source: clear blanks the screen
    uint8_t index = 0;
    uint8_t regs[ATTRIBUTE_REGISTERS] = {};
};

struct Crtc {
    uint8_t index = 0;
    uint8_t regs[CRTC_REGISTERS] = {};
};

struct Dac {
    uint8_t write_index = 0;
    uint8_t read_index = 0;
    uint8_t write_component = 0;
    uint8_t read_component = 0;
    uint8_t pel_mask = 0xFF;
    bool reading = false;             // the last index set was the read index
    uint8_t rgb[DAC_ENTRIES][3] = {}; // 6-bit components
};

struct MiscRegisters {
    uint8_t output = 0x63;
    uint8_t status_phase = 0; // retrace bits of 3DAh toggle on every read
};

// Where the CPU windows reach: offsets into display memory (bytes in packed modes, memory
// words in planar modes) of the window at A000h. Set only by the chip-set files.
struct BankWindows {
    uint32_t read_base = 0;
    uint32_t write_base = 0;
};

struct TsengRegisters {
    uint8_t segment_select = 0;
};

struct ParadiseRegisters {
    uint8_t pr5 = 0;
    uint8_t pr0a = 0;
};

struct Video7Registers {
    bool enabled = false;
    uint8_t extended[VIDEO7_EXTENDED_COUNT] = {};
};

// Display memory comes from calloc, which takes a block this large straight from the system,
// zeroed, and a new word is left as it comes: memory costs no writes until a mode reaches it.
template <typename T> struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U> ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (void* block = calloc(n, sizeof(T)))
            return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, size_t) { free(block); }
    template <typename U> void construct(U*) {}
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const ZeroedAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const ZeroedAllocator<U>&) const { return false; }
};

using DisplayWords = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

// Packed modes see memory as bytes; planar modes see it as one word per address, plane p in
// byte p of the word, so a latch load is one read.
struct DisplayMemory {
    DisplayWords words;
    uint32_t word_count = 0;
    uint32_t byte_count = 0;
    MemoryKind kind = MEMORY_TEXT;
    uint8_t text[TEXT_BUFFER_SIZE] = {};
    // Writes into the planes or bytes so far, and their count when all of them were last 0:
    // a mode set that clears memory nothing has written since skips the clear.
    unsigned long long writes = 0; // the type pixel_path (pc.h) counts through
    unsigned long long writes_when_clear = ~0ull;
    bool clear_pending = false; // a text mode set asked for a clear; `words` may be unallocated
};

struct ModeGeometry {
    MemoryKind kind = MEMORY_TEXT;
    uint8_t number = 3; // what function 0Fh reports
    uint16_t width = 640;
    uint16_t height = 400;
    uint16_t bytes_per_line = 160;
    uint8_t char_height = 16;
};

struct BiosState {
    AdapterBios kind = BIOS_VGA;
    uint8_t cursor_row = 0;
    uint8_t cursor_column = 0;
    uint8_t cursor_start = 0x06;
    uint8_t cursor_end = 0x07;
};

struct Adapter {
    ChipSet chip = CHIP_TSENG;
    uint16_t banks = 8;
    Sequencer seq;
    GraphicsController gc;
    AttributeController attr;
    Crtc crtc;
    Dac dac;
    MiscRegisters misc;
    BankWindows windows;
    TsengRegisters tseng;
    ParadiseRegisters paradise;
    Video7Registers video7;
    DisplayMemory memory;
    ModeGeometry mode;
    BiosState bios;
    unsigned long long generation = 0; // register and text changes; memory.writes counts the rest
};

extern Adapter adapter;

void stop_port_log(); // recording off and empty, as after power-on
bool port_log_running();

// Brings pixel_path (pc.h) in line with the mode, the registers and the port log; called by
// every write that changes one of them.
void update_pixel_path();
// Its write window alone, all that the Map Mask takes part in.
void update_write_path();

// Port access without the log: the video BIOS programs the registers through these.
void bus_out(uint16_t port, uint8_t value);
uint8_t bus_in(uint16_t port);

// Register groups, called by the port router.
void sequencer_write_index(uint8_t value);
void sequencer_write_data(uint8_t value);
uint8_t sequencer_read_data();
void graphics_write_index(uint8_t value);
void graphics_write_data(uint8_t value);
uint8_t graphics_read_data();
void attribute_write(uint8_t value); // 3C0h: index or data, by the flip-flop
uint8_t attribute_read_index();
uint8_t attribute_read_data();
void attribute_reset_flip_flop();
void crtc_write_index(uint8_t value);
void crtc_write_data(uint8_t value);
uint8_t crtc_read_data();
uint32_t crtc_start_address();
void dac_write_pel_mask(uint8_t value);
void dac_write_read_index(uint8_t value);
void dac_write_write_index(uint8_t value);
void dac_write_data(uint8_t value);
uint8_t dac_read_data();
uint8_t dac_read_state();
void misc_write_output(uint8_t value);
uint8_t misc_read_output();
uint8_t misc_read_input_status(); // 3DAh; also resets the attribute flip-flop

// Chip sets: each turns its own registers into the bank windows and ignores the rest.
void tseng_segment_written(uint8_t value);
uint8_t tseng_segment_read();
void paradise_register_written(uint8_t index, uint8_t value);
bool paradise_register_read(uint8_t index, uint8_t* value);
void video7_register_written(uint8_t index, uint8_t value);
bool video7_register_read(uint8_t index, uint8_t* value);
void video7_misc_written();
void reset_bank_registers(); // every chip set back to bank 0

// Display memory.
void reset_display_memory(MemoryKind kind, bool clear);
void clear_text_buffer(uint8_t attribute);
// Direct stores for the BIOS character drawing, on all planes whatever the registers say:
// planar gives the set bits the colour and the others 0 (or XORs the colour into the set
// bits), packed writes one byte (or XORs it in).
void bios_planar_store(uint32_t address, uint8_t bits, uint8_t colour, bool exclusive_or);
void bios_packed_store(uint32_t address, uint8_t colour, bool exclusive_or);

const ModeStructures* current_mode_block();
