// A plain GIF LZW decoder, prefix and suffix arrays and a string spelled backwards, written to be
// read rather than to be fast: what the program's decoder must make of any image data.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/gif_builder.h"

struct ReferenceImage {
    int16_t result = 0;      // as the program's decoder returns it
    std::vector<Bytes> rows; // the data's rows in stream order, image_width indexes each
};

// Decodes `data`, which runs from the minimum code size byte to the end of the file. A
// successful image returns `written_width`, a bad code that code with bit 15 set, a code size
// outside 2 to 9 9000h ORed with it. Roots past colour 255 stand for colour 0. A row left
// unfinished at the end code or at the end of the file is kept, its tail taken from the last
// complete row (zeros before the first); one left at a zero count or a bad code is dropped.
ReferenceImage reference_lzw_decode(const Bytes& data, uint16_t image_width, int16_t written_width);
