// The open GIF file's input: the buffer a DOS read fills and the bytes taken from it, by the
// reader for the blocks and by the LZW decoder, which takes image data straight from the buffer.
#pragma once
#include <cstdint>

#include "platform/runtime_library.h"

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

uint16_t get_byte();
uint16_t get_bytes(uint8_t* to, uint16_t count); // bytes copied; fewer only at the end
// Copies the data of the sub-blocks that follow, one after another, into `to` as long as the
// next one fits in `room`; reads the zero count that ends them and sets *ended. Bytes joined.
// The bytes of `room` past those joined may be written too.
uint16_t join_sub_blocks(uint8_t* to, uint16_t room, bool* ended);
void refill_input();
