// What the emulated adapter offers the machine and the host front ends: reset, the visible
// screen as RGB, and the colour text buffer for text dumps. Implemented by the adapter files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

constexpr int TEXT_COLUMNS = 80; // the colour text mode's screen
constexpr int TEXT_ROWS = 25;

// Power-on state: display memory of banks x 64 KB, the chip set's bank registers, text mode 3,
// default fonts and palettes, and the BIOS kind that the adapter test will find.
void reset_adapter(ChipSet chip, uint16_t banks, AdapterBios bios);

// The program's 408-byte display configuration block, whose mode entries the video BIOS reads
// at every mode set. Called by reset_machine; the pointer survives reset_adapter.
void set_mode_block(const ModeStructures* block);

// The widest and the tallest screen the standard modes and the block's entries can set, so that
// a window can be opened large enough for every mode before the program sets one.
void largest_mode(int& width, int& height);

// The visible screen in the current mode at its native resolution (text mode: 640 x 400 with
// the 8 x 16 font), pixels 0x00RRGGBB, from the CRTC start address, through the palette
// registers and the DAC (6-bit value v shown as (v << 2) | (v >> 4)).
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
void render_screen(ScreenImage& image);

// Increases whenever something that render_screen shows may have changed (memory, registers,
// mode), so front ends redraw only when needed.
uint64_t screen_generation();

// True while the BIOS mode is the 80 x 25 colour text mode.
bool text_mode_active();

// The mode on the screen as a user names it: "80x25 text", or width x height x colours such
// as "640x480x256".
std::string screen_mode_name();

// The colour text buffer at B800h: 80 x 25 cells of (character, attribute).
const uint8_t* text_buffer();

// The character generator's glyph of a character in the font of that height (8, 14 or 16
// lines): one byte per scan line, leftmost pixel in bit 7.
const uint8_t* glyph(uint8_t ch, uint8_t char_height);

// Unicode code point of a code page 437 character, for text dumps and the terminal.
uint32_t cp437_to_unicode(uint8_t ch);
