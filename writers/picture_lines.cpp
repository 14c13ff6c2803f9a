#include "writers/picture_lines.h"

#include "base/picture_state.h"
#include "display/screen_transfer.h"

constexpr uint16_t PLANE_COUNT = 4;

// Under x2 zoom view_width is half the screen, and the read-backs, which step from line to line
// by view_width, would not follow the screen's lines. For one read they are given the whole
// line; view_width is put back before anything else runs.
static void read_whole_screen_line(uint16_t screen_y, uint8_t* buffer)
{
    const int16_t kept_width = picture.view_width;
    picture.view_width = int16_t(picture.screen_width);
    if (picture.mode_256)
        read_line_256(screen_y, buffer);
    else
        read_line_pixels_16(screen_y, buffer, PLANE_COUNT);
    picture.view_width = kept_width;
}

uint16_t picture_line_count()
{
    if (picture.zoom && !picture.mode_256)
        return uint16_t(picture.max_lines / 2);
    return picture.max_lines;
}

uint16_t picture_line_size()
{
    const uint16_t view = picture.view_width > 0 ? uint16_t(picture.view_width) : 0;
    return picture.screen_width > view ? picture.screen_width : view;
}

void read_picture_pixels(uint16_t y, uint8_t* buffer)
{
    if (!picture.zoom) {
        if (picture.mode_256)
            read_line_256(y, buffer);
        else
            read_line_pixels_16(y, buffer, PLANE_COUNT);
        return;
    }
    // Zoomed, each pixel of the picture covers two neighbouring screen pixels; in 16-colour modes
    // also two screen lines. The saved picture keeps its own size: every other pixel is taken.
    const uint16_t screen_y = picture.mode_256 ? y : uint16_t(2 * y);
    read_whole_screen_line(screen_y, buffer);
    for (uint32_t x = 0; x < picture.fit_width && 2 * x < picture.screen_width; ++x)
        buffer[x] = buffer[2 * x];
}

void read_picture_plane(uint16_t y, uint8_t* buffer, uint16_t plane)
{
    const uint16_t width = picture.fit_width;
    if (!picture.zoom) {
        read_line_plane(y, buffer, plane);
        if (width % 8 != 0)
            buffer[width / 8] &= uint8_t(0xFF << (8 - width % 8));
        return;
    }
    // Packed in place: plane byte j is stored only after pixels 8j to 8j + 7 have been taken.
    read_picture_pixels(y, buffer);
    const uint8_t mask = uint8_t(1 << plane);
    uint8_t bits = 0;
    for (uint16_t x = 0; x < width; ++x) {
        if (buffer[x] & mask)
            bits |= uint8_t(0x80 >> (x % 8));
        if (x % 8 == 7) {
            buffer[x / 8] = bits;
            bits = 0;
        }
    }
    if (width % 8 != 0)
        buffer[width / 8] = bits;
}

void read_screen_plane(uint16_t y, uint8_t* buffer, uint16_t plane)
{
    const int16_t kept_width = picture.view_width;
    picture.view_width = int16_t(picture.screen_width);
    read_line_plane(y, buffer, plane);
    picture.view_width = kept_width;
}
