// The display configuration block: the board, its chip set, its display memory and the two mode
// tables, stored in the program file where a user patches them by hand. The program keeps the
// block; the machine builds its adapter from it and its video BIOS sets the modes it names.
#pragma once
#include <cstdint>

#include "platform/pc.h"

#pragma pack(push, 1)
struct ModeEntry {
    uint8_t kind;    // 1 in the stored 256-colour entries, 0 in the 16-colour ones; never read
    uint8_t use_dac; // colours go to the DAC (nonzero) or to the 16 palette registers
    uint16_t reg_ax, reg_bx, reg_cx, reg_dx; // the video BIOS call that sets the mode
    uint16_t width;                          // 0: entry not in use
    uint16_t height;
    uint16_t colors; // shown in the menu header only
};
constexpr int MODE_TABLE_SIZE = 10;
struct ModeStructures {
    char signature[16]; // "Mode Structures": marks the block in the program file
    char board_name[50];
    char chip_name[20];
    uint16_t banks;                       // 64 KB banks of display memory
    ModeEntry vga_modes[MODE_TABLE_SIZE]; // 256-colour modes
    ModeEntry ega_modes[MODE_TABLE_SIZE]; // 16-colour modes
};
#pragma pack(pop)
static_assert(sizeof(ModeEntry) == 16, "ModeEntry is 16 bytes");
static_assert(sizeof(ModeStructures) == 408, "the stored block is 408 bytes");

constexpr uint32_t BANK_BYTES = 0x10000;

// The names are fields of a block that may have been patched without a terminating zero: the
// length of the text before its zero, or size.
int bounded_length(const char* text, int size);

// CHIP_PARADISE for "PARADISE", CHIP_VIDEO7 for "VIDEO7" (exact, case-sensitive, the whole
// zero-terminated text within size bytes), CHIP_TSENG for anything else. The machine builds
// its adapter by this rule and the program drives the bank register by it.
ChipSet chip_set_from_name(const char* chip_name, int size);
inline ChipSet chip_set_of(const ModeStructures& block)
{
    return chip_set_from_name(block.chip_name, sizeof block.chip_name);
}

// The banks the chip set's bank register selects in a 256-colour mode: Tseng 3CDh holds a
// segment of three bits; Paradise PR0A (4 KB units in eight bits) and the four bank bits of
// Video7 reach 1 MB.
inline uint16_t chip_set_banks(ChipSet chip)
{
    return chip == CHIP_TSENG ? 8 : 16;
}
