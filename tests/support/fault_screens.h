// References for the fault runs' screenshots: the words a message should show, drawn by the
// emulated adapter of this test process in a fresh machine, and comparisons of one character
// row of a screenshot with them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/display_output.h"

// The 640 x 400 text screen with only `text` on it, at row, column 0, in attribute.
ScreenImage text_screen_reference(int row, const std::string& text, uint8_t attribute);

// The screen of the graphics mode that BIOS call AX = mode_ax sets, cleared, with `text` drawn
// through the BIOS at character row `row`, column 0, in pixel value 15.
ScreenImage graphics_text_reference(uint16_t mode_ax, int row, const std::string& text);

// True when character row `row` (cells of cell_height scan lines) of shot shows the same lit
// pixels as reference, where lit means not black; the whole width of the screens is compared,
// so anything else on that row of the shot makes it differ.
bool row_lit_alike(const ScreenImage& shot, const ScreenImage& reference, int row, int cell_height);

// True when the shot is the 80 x 25 text screen at its native size.
bool is_text_screen(const ScreenImage& shot);
