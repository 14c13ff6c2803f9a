/*
 * Draws the expected words on the emulated adapter and compares one character row of a screenshot
 * with that drawing. Each reference boots the machine, sets a mode, writes the text and renders,
 * in that order, so nothing drawn earlier can mix in. The comparison looks at lit against black
 * only, which is why the picture made here keeps its top rows black.
 */
#include "tests/support/fault_screens.h"

#include "platform/pc.h"
#include "tests/support/gif_builder.h"
#include "tests/support/interrupt_calls.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t TEXT_MODE_AX = 0x0003;
constexpr int TEXT_SCREEN_WIDTH = 640;
constexpr int TEXT_SCREEN_HEIGHT = 400;

} // namespace

ScreenImage text_screen_reference(int row, const std::string& text, uint8_t attribute)
{
    boot_machine();
    bios_call(TEXT_MODE_AX);
    // Text longer than a row is cut at its end and does not run on into the next row.
    for (size_t i = 0; i < text.size() && i < size_t(TEXT_COLUMNS); i++) {
        // A cell is two bytes, the character and then its attribute: with 80 columns, row 2 column
        // 3 starts at 326.
        uint16_t at = uint16_t((row * TEXT_COLUMNS + int(i)) * 2);
        mem_write(TEXT_SEGMENT, at, uint8_t(text[i]));
        mem_write(TEXT_SEGMENT, uint16_t(at + 1), attribute);
    }
    ScreenImage image;
    render_screen(image);
    return image;
}

ScreenImage graphics_text_reference(uint16_t mode_ax, int row, const std::string& text)
{
    boot_machine();
    bios_call(mode_ax);
    for (size_t i = 0; i < text.size(); i++) {
        // BIOS function 0Ah leaves the cursor where it is, so every character needs its own
        // positioning call.
        bios_call(0x0200, 0, 0, uint16_t(row << 8 | int(i)));      // cursor to row, column i
        bios_call(uint16_t(0x0A00 | uint8_t(text[i])), 0x000F, 1); // the character, once
    }
    ScreenImage image;
    render_screen(image);
    return image;
}

bool row_lit_alike(const ScreenImage& shot, const ScreenImage& reference, int row, int cell_height)
{
    // Equal sizes are also what lets one index serve both images below.
    if (shot.width != reference.width || shot.height != reference.height)
        return false;
    for (int y = row * cell_height; y < (row + 1) * cell_height && y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            size_t at = size_t(y) * size_t(shot.width) + size_t(x);
            // Colours are not compared, so text in the wrong colour still matches as long as it is
            // not black.
            if ((shot.pixels[at] != 0) != (reference.pixels[at] != 0))
                return false;
        }
    return true;
}

bool is_text_screen(const ScreenImage& shot)
{
    return shot.width == TEXT_SCREEN_WIDTH && shot.height == TEXT_SCREEN_HEIGHT;
}

void write_quiet_top_picture(const std::string& path)
{
    constexpr int quiet_lines = 6 * QUIET_PICTURE_CELL_HEIGHT;
    GifFile gif;
    gif.width = QUIET_PICTURE_WIDTH;
    gif.height = QUIET_PICTURE_HEIGHT;
    gif.global_table = spread_table(256);
    // spread_table starts with the colour 13, 200, 77, which would count as lit; the quiet rows
    // need entry 0 black.
    gif.global_table[0] = gif.global_table[1] = gif.global_table[2] = 0;
    GifImage image;
    image.width = QUIET_PICTURE_WIDTH;
    image.height = QUIET_PICTURE_HEIGHT;
    image.pixels.assign(size_t(QUIET_PICTURE_WIDTH) * QUIET_PICTURE_HEIGHT, 0);
    for (int y = quiet_lines; y < QUIET_PICTURE_HEIGHT; y++)
        for (int x = 0; x < QUIET_PICTURE_WIDTH; x++)
            image.pixels[size_t(y) * QUIET_PICTURE_WIDTH + size_t(x)] = uint8_t(1 + ((x + y) & 3));
    gif.images.push_back(image);
    write_bytes(path, make_gif(gif));
}

bool quiet_picture_row_reads(const ScreenImage& shot, int row, const std::string& text)
{
    // This can hold only for rows 0 to 5; from row 6 on the pattern lights the whole row.
    return row_lit_alike(shot, graphics_text_reference(QUIET_PICTURE_MODE, row, text), row,
                         QUIET_PICTURE_CELL_HEIGHT);
}

bool text_screen_row_reads(const ScreenImage& shot, int row, const std::string& text,
                           uint8_t attribute)
{
    // The 400 scan lines divided by 25 rows.
    constexpr int text_cell_height = 16;
    return row_lit_alike(shot, text_screen_reference(row, text, attribute), row, text_cell_height);
}
