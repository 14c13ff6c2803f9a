// The GIF LZW encoder of the tests and of tools/make_samples.cpp, which builds with only this
// file beside it. Kept plain rather than fast, so that it is easy to trust as a reference.
#pragma once
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// LZW: pixels to codes (clear first, end last), and codes to bytes at the widths a decoder
// uses: width cs + 1, growing when the next free code reaches 2^w, reset by a clear code.
// Without clear_when_full a full table stays as it is and the codes go on at 12 bits.
std::vector<uint16_t> lzw_codes(const Bytes& pixels, uint8_t code_size, bool clear_when_full);
Bytes pack_codes(const std::vector<uint16_t>& codes, uint8_t code_size);
