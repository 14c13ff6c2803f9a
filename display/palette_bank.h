// Palettes, display blanking and Super-VGA bank switching.
#pragma once
#include <cstdint>

extern uint8_t current_bank;  // the 64 KB bank mapped, or next to be mapped, at A000h

void load_palette();
void blank_display();
void unblank_display();
void select_bank();
void next_bank();
