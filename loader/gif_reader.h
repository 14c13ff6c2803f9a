// Reading a GIF87a file: signature, screen descriptor, colour tables, blocks and images.
#pragma once
#include <cstdint>

#include "loader/gif_input.h"

// open_gif results.
constexpr int16_t GIF_OPEN_FAILED = -1;
constexpr int16_t GIF_BAD_SIGNATURE = -2;
constexpr int16_t GIF_NO_BUFFER = -3;

int16_t open_gif(uint16_t info);
void close_gif(); // closes the file and frees input_buffer, each if held
void skip_sub_blocks(); // drops the data sub-blocks of an extension up to its zero count
uint16_t next_image();
// Reads one image's descriptor and colour table, maps its colours and decodes it; *ended when
// the file ends inside the descriptor.
int16_t decode_one_image(uint16_t segment, bool to_memory, uint16_t buffer_height,
                         uint16_t buffer_width, uint16_t* zoom_applied, bool* ended);
// Colour 0 over the screen rectangle of the image a descriptor names.
void clear_image_area(const uint8_t* descriptor, uint16_t zoom_applied);
// Where the next byte handed out lies in the file; and the file opened again there, for the
// next frame of an animation, with no graphic control held (false when DOS refuses, or no
// buffer can be had).
uint32_t input_offset();
bool reopen_gif_at(uint32_t offset);
int16_t decode_images(uint16_t segment, uint16_t to_memory, uint16_t buffer_height,
                      uint16_t buffer_width);
