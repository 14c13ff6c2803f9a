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
uint16_t next_image();
int16_t decode_images(uint16_t segment, uint16_t to_memory, uint16_t buffer_height,
                      uint16_t buffer_width);
