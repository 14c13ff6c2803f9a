// The seam between the adapter's character generator (platform/vga_font.cpp) and the host's
// console fonts. The generator picks the height and reads the glyphs out of the font; the host
// only finds the font and hands over its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Called once per font height on the first character drawn in it. Puts into `data` the bytes
// of a PSF console font (version 1 or 2, with a Unicode table) 8 dots wide and `height` (8, 14
// or 16) lines high, unpacked, and into `source` where it was sought, for the message when it
// fails. False when no such font could be read.
bool host_console_font(uint8_t height, std::vector<uint8_t>& data, std::string& source);
