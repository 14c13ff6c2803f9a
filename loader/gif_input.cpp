#include "loader/gif_input.h"

#include <cstring>

#include "platform/pc.h"

FileStream* gif_stream = nullptr;
int16_t gif_handle = -1;
uint8_t* input_buffer = nullptr;
uint16_t input_size = 0;
uint16_t input_position = 0;
uint16_t input_left = 0;
bool input_exhausted = true;
bool input_read_failed = false;

void refill_input()
{
    input_position = 0;
    input_left = 0;
    if (input_read_failed || !input_buffer) {
        input_exhausted = true;
        return;
    }
    Regs r{};
    r.ax = 0x3F00; // read from a handle
    r.bx = uint16_t(gif_handle);
    r.cx = input_size;
    r.data = input_buffer;
    int21(r);
    if (r.carry) {
        input_read_failed = true;
        input_exhausted = true;
        return;
    }
    input_left = r.ax < input_size ? r.ax : input_size;
    input_exhausted = input_left == 0;
}

uint16_t get_byte()
{
    if (input_left == 0) // only once the file is exhausted
        return END_OF_FILE_MARK;
    uint8_t value = input_buffer[input_position++];
    if (--input_left == 0)
        refill_input();
    return input_exhausted ? uint16_t(value | END_OF_FILE_MARK) : value;
}

uint16_t get_bytes(uint8_t* to, uint16_t count)
{
    uint16_t copied = 0;
    while (copied < count && input_left != 0) {
        uint16_t chunk =
            uint16_t(count - copied) < input_left ? uint16_t(count - copied) : input_left;
        memcpy(to + copied, input_buffer + input_position, chunk);
        copied = uint16_t(copied + chunk);
        input_position = uint16_t(input_position + chunk);
        input_left = uint16_t(input_left - chunk);
        if (input_left == 0)
            refill_input();
    }
    return copied;
}

// A sub-block goes out in whole copies of the most a sub-block holds where the room and the
// buffer allow them: a copy of one size the compiler makes inline, where a copy of the count's
// size would be a call. What it takes past the count is overwritten or never read.
constexpr uint16_t WHOLE_COPY = 256;

uint16_t join_sub_blocks(uint8_t* to, uint16_t room, bool* ended)
{
    uint16_t joined = 0;
    while (input_left != 0) {
        uint8_t count = input_buffer[input_position];
        if (count > room - joined)
            break; // stays for the next call
        // The common case: the sub-block and the byte after it are in the buffer.
        if (count != 0 && input_left > count + 1u) {
            const uint8_t* from = input_buffer + input_position + 1;
            if (room - joined >= WHOLE_COPY && input_position + 1u + WHOLE_COPY <= input_size)
                memcpy(to + joined, from, WHOLE_COPY);
            else
                memcpy(to + joined, from, count);
            input_position = uint16_t(input_position + count + 1);
            input_left = uint16_t(input_left - count - 1);
            joined = uint16_t(joined + count);
            continue;
        }
        get_byte();
        if (count == 0) {
            *ended = true;
            break;
        }
        joined = uint16_t(joined + get_bytes(to + joined, count));
    }
    return joined;
}
