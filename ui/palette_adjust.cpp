// F1 to F10: colour balance, contrast and brightness, worked on the current palette copy.
#include "ui/palette_adjust.h"

#include "base/key_codes.h"
#include "base/picture_state.h"
#include "display/palette_bank.h"

namespace {

constexpr int COMPONENTS = 3;
constexpr int COLOUR_STEP = 4;         // one step of the DAC's 6-bit colour
constexpr uint8_t STEP_DOWN_FLOOR = 3; // components above this can go down a step
constexpr uint8_t STEP_UP_CEILING = 252;
constexpr int CONTRAST_CENTRE = 128;
constexpr int CONTRAST_SHARE = 32;
constexpr uint8_t CONTRAST_LOW_FIXED = 15; // contrast up leaves the ends of the range alone
constexpr uint8_t CONTRAST_HIGH_FIXED = 240;

// Per EGA primary: (00h, level 0, level 1, level 2, level 3, level 3). Entry L is one level
// down from L, entry L + 2 one level up, so a step stops at 0 and 3.
constexpr int LEVEL_TABLE_SIZE = 6;
struct EgaPrimary {
    uint8_t two_thirds_bit;
    uint8_t one_third_bit;
    uint8_t levels[LEVEL_TABLE_SIZE];
};
constexpr EgaPrimary EGA_PRIMARIES[COMPONENTS] = {
    {0x04, 0x20, {0x00, 0x00, 0x20, 0x04, 0x24, 0x24}}, // red
    {0x02, 0x10, {0x00, 0x00, 0x10, 0x02, 0x12, 0x12}}, // green
    {0x01, 0x08, {0x00, 0x00, 0x08, 0x01, 0x09, 0x09}}, // blue
};

uint8_t step_down(uint8_t v)
{
    return v > STEP_DOWN_FLOOR ? uint8_t(v - COLOUR_STEP) : v;
}
uint8_t step_up(uint8_t v)
{
    return v < STEP_UP_CEILING ? uint8_t(v + COLOUR_STEP) : v;
}

uint8_t contrast_down(uint8_t v)
{
    if (v < CONTRAST_CENTRE)
        return uint8_t(v + (CONTRAST_CENTRE - v + CONTRAST_SHARE - 1) / CONTRAST_SHARE);
    return uint8_t(v - (v - CONTRAST_CENTRE) / CONTRAST_SHARE);
}

uint8_t contrast_up(uint8_t v)
{
    if (v <= CONTRAST_LOW_FIXED || v >= CONTRAST_HIGH_FIXED)
        return v;
    if (v <= CONTRAST_CENTRE)
        return uint8_t(v - (CONTRAST_CENTRE - v) / CONTRAST_SHARE);
    return uint8_t(v + (v - CONTRAST_CENTRE + CONTRAST_SHARE - 1) / CONTRAST_SHARE);
}

// F1 to F6 change one primary of every entry; F7 to F10 every component.
void adjust_256(uint8_t scan_code)
{
    if (scan_code <= SCAN_F6) {
        int primary = (scan_code - SCAN_F1) / 2;
        bool up = (scan_code - SCAN_F1) % 2 != 0;
        for (int i = primary; i < PALETTE_BYTES; i += COMPONENTS)
            picture.palette[i] = up ? step_up(picture.palette[i]) : step_down(picture.palette[i]);
        return;
    }
    for (uint8_t& v : picture.palette) {
        switch (scan_code) {
        case SCAN_F7: v = contrast_down(v); break;
        case SCAN_F8: v = contrast_up(v); break;
        case SCAN_F9: v = step_down(v); break;
        case SCAN_F10: v = step_up(v); break;
        default: break;
        }
    }
}

void adjust_16(uint8_t scan_code)
{
    const EgaPrimary& primary = EGA_PRIMARIES[(scan_code - SCAN_F1) / 2];
    bool up = (scan_code - SCAN_F1) % 2 != 0;
    uint8_t bits = primary.two_thirds_bit | primary.one_third_bit;
    for (uint8_t& value : picture.ega_palette) {
        int level =
            ((value & primary.two_thirds_bit) ? 2 : 0) + ((value & primary.one_third_bit) ? 1 : 0);
        uint8_t new_bits = primary.levels[up ? level + 2 : level];
        value = uint8_t((value & ~bits) | new_bits);
    }
}

} // namespace

void adjust_palette(uint8_t scan_code)
{
    if (scan_code < SCAN_F1 || scan_code > SCAN_F10)
        return;
    if (picture.mode_256) {
        adjust_256(scan_code);
    } else {
        if (scan_code >= SCAN_F7)
            return; // contrast and brightness have no meaning for 16 fixed EGA colours
        adjust_16(scan_code);
    }
    load_palette();
}
