// Reading a GIF87a file: signature, screen descriptor, colour tables, blocks and images.
#pragma once
#include <cstdint>

#include "platform/runtime_library.h"

// Reader state, shared with the LZW decoder, which takes image data straight from the buffer.
extern FileStream* gif_stream;
extern int16_t gif_handle;
extern uint8_t* input_buffer;
extern uint16_t input_size;     // size of the buffer and of every read
extern uint16_t input_position; // next byte to take
extern uint16_t input_left;     // bytes read but not yet taken
extern bool input_exhausted;    // the file has no more data; no byte beyond it is handed out
extern bool input_read_failed;  // a DOS read reported an error; the input ends there

constexpr uint16_t END_OF_FILE_MARK = 0x8000;
constexpr uint16_t INPUT_BUFFER_LIMIT = 0xFFF0; // a DOS read takes at most this much

// open_gif results.
constexpr int16_t GIF_OPEN_FAILED = -1;
constexpr int16_t GIF_BAD_SIGNATURE = -2;
constexpr int16_t GIF_NO_BUFFER = -3;

int16_t open_gif(uint16_t info);
void close_gif(); // closes the file and frees input_buffer, each if held
uint16_t get_byte();
uint16_t get_bytes(uint8_t* to, uint16_t count); // bytes copied; fewer only at the end
// Copies the data of the sub-blocks that follow, one after another, into `to` as long as the
// next one fits in `room`; reads the zero count that ends them and sets *ended. Bytes joined.
// The bytes of `room` past those joined may be written too.
uint16_t join_sub_blocks(uint8_t* to, uint16_t room, bool* ended);
void refill_input();
uint16_t next_image();
int16_t decode_images(uint16_t segment, uint16_t to_memory, uint16_t buffer_height,
                      uint16_t buffer_width);
