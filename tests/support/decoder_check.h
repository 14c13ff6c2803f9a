// The program's decoder beside the plain one of reference_lzw.h: a picture of one image at the
// corner, shown in the current mode, must leave on the screen exactly the rows the reference
// makes of the image's data, and return its result.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/gif_builder.h"

struct DecodeInput {
    uint16_t width = 0, height = 0; // the image's, and the picture's
    bool interlaced = false;
    uint8_t code_size = 2; // the minimum code size byte
    Bytes data;            // what follows it, sub-blocks as they stand
};

// The GIF87a file of `input`: a grey global table of 2^code_size entries (4 to 256), the one
// image, and the trailer right after its zero count, so that no later byte is taken for a block.
Bytes decode_input_file(const DecodeInput& input);

// Writes the picture to `host_path`, shows it straight or through far memory, and returns ""
// when the result and the screen (the image's part of it, a column and a row beyond) agree with
// the reference, else what differs first. The mode is the one the machine is set up for.
std::string compare_with_reference(const DecodeInput& input, const std::string& host_path,
                                   bool through_memory);
