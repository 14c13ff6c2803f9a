#include "loader/gif89_controls.h"

#include <cstring>

#include "loader/gif_reader.h"

bool gif89_controls = false;
GraphicControl graphic_control;
bool loop_count_given = false;
uint16_t loop_count = 0;

namespace {

constexpr uint8_t GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr uint8_t APPLICATION_LABEL = 0xFF;
constexpr uint16_t CONTROL_SIZE = 4;
constexpr uint16_t APPLICATION_ID_SIZE = 11;
constexpr uint8_t LOOP_SUB_BLOCK_ID = 1;
constexpr uint8_t TRANSPARENT_FLAG = 0x01;
constexpr int DISPOSAL_SHIFT = 2;
constexpr uint8_t DISPOSAL_BITS = 0x07;

// One sub-block into `to`, cut at `room` bytes; the count it had, or 0 at the zero count or
// the end of the file.
uint16_t read_sub_block(uint8_t* to, uint16_t room)
{
    if (input_exhausted)
        return 0;
    uint8_t count = uint8_t(get_byte());
    uint16_t kept = count < room ? count : room;
    if (get_bytes(to, kept) < kept)
        return 0;
    for (uint16_t i = kept; i < count && !input_exhausted; ++i)
        get_byte();
    return count;
}

void read_graphic_control()
{
    uint8_t block[CONTROL_SIZE] = {};
    uint16_t count = read_sub_block(block, CONTROL_SIZE);
    if (count == 0)
        return;
    if (count >= CONTROL_SIZE) { // a block too short to say anything is dropped as any other
        GraphicControl& c = graphic_control;
        c.given = true;
        c.disposal = uint8_t(block[0] >> DISPOSAL_SHIFT & DISPOSAL_BITS);
        c.transparent = block[0] & TRANSPARENT_FLAG;
        c.delay = uint16_t(block[1] | block[2] << 8);
        c.transparent_index = block[3];
    }
    skip_sub_blocks();
}

// NETSCAPE2.0 (or ANIMEXTS1.0, which says the same): sub-block 1 holds the loop count.
void read_application()
{
    uint8_t id[APPLICATION_ID_SIZE] = {};
    uint16_t count = read_sub_block(id, APPLICATION_ID_SIZE);
    if (count == 0)
        return;
    if (count != APPLICATION_ID_SIZE || (memcmp(id, "NETSCAPE2.0", APPLICATION_ID_SIZE) != 0 &&
                                         memcmp(id, "ANIMEXTS1.0", APPLICATION_ID_SIZE) != 0)) {
        skip_sub_blocks();
        return;
    }
    for (;;) {
        uint8_t data[3] = {};
        count = read_sub_block(data, sizeof data);
        if (count == 0)
            return;
        if (count >= 3 && data[0] == LOOP_SUB_BLOCK_ID) {
            loop_count_given = true;
            loop_count = uint16_t(data[1] | data[2] << 8);
        }
    }
}

} // namespace

void read_extension(uint8_t label)
{
    if (label == GRAPHIC_CONTROL_LABEL)
        read_graphic_control();
    else if (label == APPLICATION_LABEL)
        read_application();
    else
        skip_sub_blocks();
}
