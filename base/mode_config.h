// The display configuration block stored in the program, and the selection state built on it.
#pragma once
#include <cstdint>

#include "platform/mode_block.h"
#include "platform/pc.h"

// The block as stored in the executable; only this copy in memory is ever changed.
extern ModeStructures mode_structures;

// Selection state.
extern ChipSet chip_set;
extern uint8_t current_bank; // the 64 KB bank mapped, or next to be mapped, at A000h
extern bool vga_present;
extern bool use_vga_modes;
extern uint8_t vga_index;
extern uint8_t ega_index;
extern bool lock_mode;
extern uint16_t ega_spec_index;

constexpr uint16_t FIRST_EGA_SPEC_INDEX = 2; // the first "/EGA" fills entry 2 of ega_modes

// The banks a 256-colour mode can map: the block's banks, cut to what the chip set's bank
// register selects. In a 16-colour mode a bank is 64 KB of each plane, so there every chip set
// reaches the whole of the board's memory.
uint16_t reachable_banks();

// Runs after the adapter test, before the arguments are read.
void init_mode_selection();

void list_configuration();             // "/C"; ends the program with code 0
void read_mode_spec(const char* text); // text from the "E" of "/EGA..." on, upper-cased
uint16_t read_spec_number(const char* text);

// The entry for a picture of that size; *from_vga_table tells whether it is a 256-colour entry.
ModeEntry* choose_mode_entry(int16_t pic_width, int16_t pic_height, bool* from_vga_table);

void toggle_vga_ega();   // F4
void next_lower_size();  // F5
void next_higher_size(); // F6
void toggle_lock();      // F7
