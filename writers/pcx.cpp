/*
 * Saves the displayed picture as a run-length packed PCX file, reading it back from display memory
 * one line at a time. Each line is laid out as plane lines (one of pixel bytes in 256-colour
 * modes, four of bits in 16-colour modes), packed, and gathered in the writer's buffer. One near
 * block serves as scratch for all of this. The shared writer code opens a temporary file, and
 * writer_end gives it the final name only if every step succeeded.
 */
#include "writers/pcx.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/picture_state.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"
#include "writers/writer.h"

constexpr uint16_t PCX_NEAR_SIZE = 32010;
constexpr uint16_t PCX_PLANES_16 = 4;
constexpr uint8_t PCX_RUN_MARK = 0xC0; // a byte with both top bits set counts a run
constexpr uint8_t PCX_PALETTE_MARK = 0x0C;
constexpr int MESSAGE_LINE_SIZE = OUTPUT_NAME_SIZE + 20;

// Works greedily: 100 bytes of 0x05 become FF 05 E5 05 (runs of 63 and 37), and a lone 0x05 stays
// one byte.
uint16_t pack_pcx_line(const uint8_t* line, uint8_t* packed, uint16_t bytes_per_plane,
                       uint16_t planes)
{
    uint16_t out = 0;
    for (uint16_t plane = 0; plane < planes; ++plane) {
        const uint8_t* from = line + uint32_t(plane) * bytes_per_plane;
        const uint8_t* end = from + bytes_per_plane;
        while (from < end) {
            const uint8_t b = *from++;
            uint16_t run = 1;
            while (from < end && *from == b && run < PCX_MAX_RUN) {
                ++from;
                ++run;
            }
            // A lone byte of 0xC0 or more would be read as a count, so it gets a count of 1: 0xC5
            // becomes C1 C5. This is the worst case, two bytes for one.
            if (run >= 2 || b >= PCX_RUN_MARK)
                packed[out++] = uint8_t(PCX_RUN_MARK + run);
            packed[out++] = b;
        }
    }
    return out;
}

static void put_word(uint8_t* to, uint16_t value)
{
    to[0] = low_byte(value);
    to[1] = high_byte(value);
}

static void build_pcx_header(uint8_t* header, uint16_t planes, uint16_t bytes_per_plane)
{
    const uint16_t width = picture.fit_width;
    const uint16_t height = picture_line_count();
    memset(header, 0, PCX_HEADER_SIZE);
    header[0] = 0x0A; // ZSoft
    header[1] = 5;    // version 5
    header[2] = 1;    // run-length packed
    header[3] = picture.mode_256 ? 8 : 1;
    // The window's last column and row are inclusive: a width of 640 stores 639, as 7F 02.
    put_word(header + 8, uint16_t(width - 1));
    put_word(header + 10, uint16_t(height - 1));
    put_word(header + 12, width);
    put_word(header + 14, height);
    ega_to_rgb(header + 16);
    header[65] = uint8_t(planes);
    put_word(header + 66, bytes_per_plane);
}

// The program ends here, as it did on a header that could not be written; the partial file is
// removed first.
[[noreturn]] static void header_write_failed(WriterState& state)
{
    char line[MESSAGE_LINE_SIZE];
    snprintf(line, sizeof line, "Can't write to %s", state.output_name);
    console_print_line(line);
    abandon_save();
    library_exit(255);
}

// In 16-colour modes each plane line holds whole bytes: the last byte's pixels beyond the
// picture's width are 0, so that readers keep every line in step with the header's width.
static void read_pcx_line(uint16_t y, uint8_t* screen_line, uint8_t* planes_line,
                          uint16_t bytes_per_plane)
{
    if (picture.mode_256) {
        read_picture_pixels(y, planes_line);
        return;
    }
    for (uint16_t plane = 0; plane < PCX_PLANES_16; ++plane) {
        // Read through screen_line because a zoomed read uses the buffer for a whole screen line
        // of pixels, far more than one plane's share of planes_line.
        read_picture_plane(y, screen_line, plane);
        memcpy(planes_line + plane * bytes_per_plane, screen_line, bytes_per_plane);
    }
}

static int16_t write_pcx(WriterState& state, uint8_t* screen_line, uint8_t* planes_line,
                         uint8_t* packed, uint16_t planes, uint16_t bytes_per_plane)
{
    uint8_t header[PCX_HEADER_SIZE];
    build_pcx_header(header, planes, bytes_per_plane);
    // Goes straight to the stream, ahead of the buffered data, so it must come before the first
    // put_bytes.
    if (stream_write(state.output_file, header, PCX_HEADER_SIZE) != PCX_HEADER_SIZE)
        header_write_failed(state);

    for (uint16_t y = 0; y < picture_line_count(); ++y) {
        read_pcx_line(y, screen_line, planes_line, bytes_per_plane);
        const uint16_t count = pack_pcx_line(planes_line, packed, bytes_per_plane, planes);
        if (put_bytes(state, packed, count, PUT_LIMIT) < 0)
            return ERR_FILE;
    }
    // The 256-colour palette behind the image data, where PCX readers look for it.
    if (picture.mode_256) {
        const uint8_t mark = PCX_PALETTE_MARK;
        if (put_bytes(state, &mark, 1, PUT_LIMIT) < 0 ||
            put_bytes(state, picture.palette, PALETTE_BYTES, PUT_LIMIT) < 0)
            return ERR_FILE;
    }
    // writer_end closes the stream but does not empty the writer's buffer; without this flush the
    // file would lose its tail.
    if (flush_bytes(state) < 0)
        return ERR_FILE;
    return 0;
}

int16_t save_pcx(const char* base_name)
{
    const uint16_t width = picture.fit_width;
    const uint16_t planes = picture.mode_256 ? 1 : PCX_PLANES_16;
    const uint16_t bytes_per_plane = picture.mode_256 ? width : uint16_t((width + 7) / 8);
    const uint32_t line_size = picture_line_size();
    const uint32_t planes_size = uint32_t(planes) * bytes_per_plane;
    // Screen line, plane lines, then packed output at its worst-case size: 640 + 320 + 640 bytes
    // for a 640-pixel line in 16 colours.
    const uint32_t work_size = line_size + planes_size + 2 * planes_size;
    auto* work = static_cast<uint8_t*>(near_malloc(work_size));
    if (!work)
        return ERR_MEMORY;
    uint8_t* screen_line = work;
    uint8_t* planes_line = picture.mode_256 ? work : work + line_size;
    uint8_t* packed = work + line_size + planes_size;

    WriterState state;
    int16_t status = writer_open(state, base_name, ".PCX", PCX_NEAR_SIZE, "ZSoft");
    if (status >= 0)
        status = write_pcx(state, screen_line, planes_line, packed, planes, bytes_per_plane);
    near_free(work);
    // Also needed after a failed open: it frees what the writer took and reports the status on
    // screen, so 0 is returned even then.
    writer_end(state, status);
    return 0;
}
