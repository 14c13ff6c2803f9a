// Palettes, display blanking and Super-VGA bank switching.
#pragma once
#include <cstdint>

#include "base/mode_config.h" // select_bank maps current_bank of chip_set

void load_palette();
void blank_display();
void unblank_display();
void select_bank();
void next_bank();

// The chip set's bank registers for one bank, read and write alike, whatever the mode; used by
// select_bank and by the 16-colour redraw, which maps banks without the size test.
void write_bank_registers(uint8_t bank);
