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

// A 320 x 200 256-colour GIF87a, shown in BIOS mode 13h: black (colour 0) under the writer's
// six rows of words (48 scan lines), below them a pattern that changes at every pixel, so that
// a save packed by runs (PCX, Dr. Halo) or not packed at all (Targa) is larger than 40 KB,
// while a screenshot of it packs into a few kilobytes.
constexpr int QUIET_PICTURE_WIDTH = 320;
constexpr int QUIET_PICTURE_HEIGHT = 200;
constexpr uint16_t QUIET_PICTURE_MODE = 0x0013;
constexpr int QUIET_PICTURE_CELL_HEIGHT = 8;
void write_quiet_top_picture(const std::string& path);

// True when character row `row` of a screenshot of that picture shows just `text`, as the
// writers draw their words over it.
bool quiet_picture_row_reads(const ScreenImage& shot, int row, const std::string& text);

// True when row `row` of a screenshot of the text screen shows just `text` in attribute.
bool text_screen_row_reads(const ScreenImage& shot, int row, const std::string& text,
                           uint8_t attribute);

// True when the shot is the 80 x 25 text screen at its native size.
bool is_text_screen(const ScreenImage& shot);
