#include "base/picture_state.h"

#include <cstring>

PictureState picture;

void reset_picture_state()
{
    picture = PictureState{};
    memcpy(picture.header, "GIF87a", 6);
}

// Scan lines of a picture that display memory can hold: all banks of one plane (16-colour) or of
// the memory the chip set reaches (256-colour), at the mode's line length. A mode with very short
// lines and many banks could hold more lines than a 16-bit count can say; those are cut to the
// largest count.
static uint16_t lines_in_display_memory(uint16_t bytes_per_line)
{
    constexpr uint32_t BANK_BYTES = 65536;
    constexpr uint32_t MAX_LINE_COUNT = 0xFFFF;
    if (bytes_per_line == 0)
        return 0;
    uint16_t banks = picture.mode_256 ? reachable_banks() : mode_structures.banks;
    uint32_t lines = uint32_t(banks) * BANK_BYTES / bytes_per_line;
    return uint16_t(lines > MAX_LINE_COUNT ? MAX_LINE_COUNT : lines);
}

void take_mode_entry(ModeEntry* entry)
{
    picture.mode_ax = entry->reg_ax;
    picture.mode_bx = entry->reg_bx;
    picture.mode_cx = entry->reg_cx;
    picture.mode_dx = entry->reg_dx;

    picture.screen_width = entry->width;
    picture.bytes_per_line = entry->width;
    picture.view_width = int16_t(entry->width);
    picture.fit_width = entry->width;
    if (!use_vga_modes) // a planar mode: eight pixels per byte of each plane
        picture.bytes_per_line = uint16_t(int16_t(entry->width) >> 3);
    picture.screen_height = entry->height;
    picture.fit_height = entry->height;

    picture.max_lines = lines_in_display_memory(picture.bytes_per_line);

    // The header's sizes are unsigned 16-bit numbers: a width of 32768 or more is wider than
    // any screen, not a negative one, so the fit never exceeds the screen.
    if (uint16_t(picture.pic_width) < picture.fit_width)
        picture.fit_width = uint16_t(picture.pic_width);
    if (uint16_t(picture.pic_height) < picture.fit_height)
        picture.fit_height = uint16_t(picture.pic_height);

    if (picture.mode_256)
        picture.dac_256 = entry->use_dac;
    else
        picture.dac_16 = entry->use_dac;
}
