#include "writers/colorix.h"

#include <cstring>

#include "base/messages.h"
#include "base/picture_state.h"
#include "base/text_services.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"
#include "writers/writer.h"

constexpr uint16_t COLORIX_NEAR_SIZE = 32010;
constexpr uint16_t QUESTION_PARAGRAPHS = 4096; // 64 KB for the strip while the question is up
constexpr uint16_t COLORIX_HEADER_SIZE = 10;
constexpr uint16_t COLORIX_HEAD_SIZE = COLORIX_HEADER_SIZE + PALETTE_BYTES;
constexpr uint8_t COLORIX_PALETTE_TYPE = 0xAF;
constexpr uint16_t EGA_PAINT_MAX_LINES = 480;
constexpr uint16_t EGA_PAINT_LINE_BYTES = 80; // 640 pixels per plane line
constexpr uint16_t EGA_PAINT_PLANE_ORDER[] = {0, 2, 1, 3};
constexpr uint16_t EGA_PALETTE_SIZE = 16;

const char* colorix_extension(bool ega_paint)
{
    if (!picture.mode_256) {
        if (picture.screen_height <= EGA_PAINT_MAX_LINES) {
            if (!ega_paint)
                return ".SCF";
            return picture.screen_height <= 350 ? ".SCR" : ".SCP";
        }
        return picture_line_count() <= 600 ? ".SCN" : ".SCU";
    }
    if (picture.fit_width <= 320)
        return ".SCI";
    if (picture.fit_width <= 360)
        return ".SCQ";
    if (picture.fit_width <= 640)
        return ".SCF";
    return ".SCN";
}

// "RIX3", width, height, palette type AFh, storage type 0, then the 256 palette entries at 6 bits.
static void build_colorix_head(uint8_t* head)
{
    memcpy(head, "RIX3", 4);
    head[4] = low_byte(picture.fit_width);
    head[5] = high_byte(picture.fit_width);
    head[6] = low_byte(picture_line_count());
    head[7] = high_byte(picture_line_count());
    head[8] = COLORIX_PALETTE_TYPE;
    head[9] = 0;
    uint8_t* colours = head + COLORIX_HEADER_SIZE;
    for (uint16_t i = 0; i < PALETTE_BYTES; ++i)
        colours[i] = uint8_t(picture.palette[i] >> 2);
    // In 16-colour modes the pixel values 0 to 15 show the colours of the palette registers,
    // which the palette's first entries need not hold.
    if (!picture.mode_256) {
        uint8_t shown[3 * EGA_PALETTE_SIZE];
        ega_to_rgb(shown);
        for (uint16_t i = 0; i < 3 * EGA_PALETTE_SIZE; ++i)
            colours[i] = uint8_t(shown[i] >> 2);
    }
}

static int16_t write_colorix(WriterState& state, const uint8_t* head, uint8_t* line)
{
    if (stream_write(state.output_file, head, COLORIX_HEAD_SIZE) != COLORIX_HEAD_SIZE)
        return ERR_FILE;
    for (uint16_t y = 0; y < picture_line_count(); ++y) {
        read_picture_pixels(y, line);
        if (put_bytes(state, line, picture.fit_width, PUT_LIMIT) < 0)
            return ERR_FILE;
    }
    return 0;
}

// The whole screen, 640 pixels a line: a narrower screen leaves the rest of each plane line 0
// (colour 0); a wider one is cut at 640.
static int16_t write_ega_paint(WriterState& state, uint8_t* line)
{
    if (stream_write(state.output_file, picture.ega_palette, EGA_PALETTE_SIZE) != EGA_PALETTE_SIZE)
        return ERR_FILE;
    const uint16_t screen_bytes = uint16_t(picture.screen_width / 8);
    for (uint16_t plane : EGA_PAINT_PLANE_ORDER) {
        for (uint16_t y = 0; y < picture.screen_height; ++y) {
            read_screen_plane(y, line, plane);
            if (screen_bytes < EGA_PAINT_LINE_BYTES)
                memset(line + screen_bytes, 0, EGA_PAINT_LINE_BYTES - screen_bytes);
            if (put_bytes(state, line, EGA_PAINT_LINE_BYTES, PUT_LIMIT) < 0)
                return ERR_FILE;
        }
    }
    return 0;
}

int16_t save_colorix(const char* base_name)
{
    // The question is drawn over the picture, so the strip is kept while it is up.
    WriterState question{};
    question.far_block = alloc_paragraphs(QUESTION_PARAGRAPHS);
    if (!question.far_block)
        return ERR_MEMORY;
    question.far_paragraphs = QUESTION_PARAGRAPHS;
    save_strip(question);
    bool ega_paint = false;
    if (!picture.mode_256 && picture.screen_height <= EGA_PAINT_MAX_LINES)
        ega_paint = ask_yes_no(2, 0, "Do you want an EGA Paint file?  ") == 'Y';
    const char* extension = colorix_extension(ega_paint);
    restore_strip(question);
    free_paragraphs(question.far_block);

    uint8_t head[COLORIX_HEAD_SIZE];
    build_colorix_head(head);
    // The line buffer holds a whole screen line, and at least one EGA Paint plane line.
    uint16_t line_size = picture_line_size();
    if (line_size < EGA_PAINT_LINE_BYTES)
        line_size = EGA_PAINT_LINE_BYTES;
    uint8_t* line = static_cast<uint8_t*>(near_malloc(line_size));
    if (!line)
        return ERR_MEMORY;

    WriterState state{};
    int16_t status = writer_open(state, base_name, extension, COLORIX_NEAR_SIZE,
                                 ega_paint ? "EGA Paint" : "ColoRix");
    if (status >= 0)
        status = ega_paint ? write_ega_paint(state, line) : write_colorix(state, head, line);
    if (status >= 0 && flush_bytes(state) < 0)
        status = ERR_FILE;
    near_free(line);
    writer_end(state, status);
    return 0;
}
