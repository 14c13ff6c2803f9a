#include "writers/ilbm.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/picture_state.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"
#include "writers/writer.h"

constexpr uint16_t ILBM_NEAR_SIZE = 32010;
constexpr uint16_t ILBM_PLANES_256 = 8;
constexpr uint16_t ILBM_PLANES_16 = 4;
constexpr uint16_t BMHD_CHUNK_END = 40; // "FORM", its length, "ILBM" and the whole BMHD
constexpr uint16_t CHUNK_HEAD_SIZE = 8;
constexpr uint16_t EGA_MAP_BYTES = 48;
constexpr int MESSAGE_LINE_SIZE = OUTPUT_NAME_SIZE + 20;
constexpr uint64_t LOW_BIT_OF_EACH_BYTE = 0x0101010101010101;
// Multiplying eight 0-or-1 bytes by this gathers them into the top byte, the first byte in
// bit 7: each byte meets exactly one of its bits there, and no two partial products overlap.
constexpr uint64_t GATHER_BITS = 0x8040201008040201;

// Two equal bytes always make a run, even among literals; a literal group is written with its
// count less one in front of it.
uint16_t pack_byterun1(const uint8_t* row, uint8_t* packed, uint16_t count)
{
    uint16_t out = 0;
    uint16_t group_start = 0; // where the pending literal group's count byte goes
    uint16_t group_bytes = 0;
    uint16_t i = 0;
    while (i < count) {
        const uint8_t b = row[i++];
        uint16_t run = 1;
        while (i < count && row[i] == b && run < BYTERUN1_MAX) {
            if (group_bytes > 0) {
                packed[group_start] = uint8_t(group_bytes - 1);
                group_bytes = 0;
            }
            ++i;
            ++run;
        }
        if (run >= 2) {
            packed[out++] = uint8_t(257 - run);
            packed[out++] = b;
            continue;
        }
        if (group_bytes == 0)
            group_start = out++;
        packed[out++] = b;
        if (++group_bytes == BYTERUN1_MAX) {
            packed[group_start] = uint8_t(group_bytes - 1);
            group_bytes = 0;
        }
    }
    if (group_bytes > 0)
        packed[group_start] = uint8_t(group_bytes - 1);
    return out;
}

// Eight pixels as one number, the first in the low byte.
static inline uint64_t eight_pixels(const uint8_t* from)
{
    uint64_t eight;
    memcpy(&eight, from, sizeof eight);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    eight = __builtin_bswap64(eight);
#endif
    return eight;
}

// Bit `plane` of each of the first `width` pixels of line into row, leftmost pixel in bit 7,
// eight pixels per step; the bits of the last byte past width are 0.
static void extract_plane(const uint8_t* line, uint16_t width, uint16_t plane, uint8_t* row)
{
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8)
        *row++ =
            uint8_t(((eight_pixels(line + x) >> plane) & LOW_BIT_OF_EACH_BYTE) * GATHER_BITS >> 56);
    if (x < width) {
        uint8_t last = 0;
        for (uint32_t i = 0; x + i < width; ++i)
            last |= uint8_t(((line[x + i] >> plane) & 1) << (7 - i));
        *row = last;
    }
}

static void put_long(uint8_t* to, uint32_t value) // IFF numbers are high byte first
{
    to[0] = uint8_t(value >> 24);
    to[1] = uint8_t(value >> 16);
    to[2] = uint8_t(value >> 8);
    to[3] = uint8_t(value);
}

static void put_word(uint8_t* to, uint16_t value)
{
    to[0] = high_byte(value);
    to[1] = low_byte(value);
}

static void build_form_header(uint8_t* header, uint16_t planes)
{
    memset(header, 0, BMHD_CHUNK_END);
    memcpy(header, "FORM", 4);
    memcpy(header + 8, "ILBM", 4);
    memcpy(header + 12, "BMHD", 4);
    put_long(header + 16, 20);
    put_word(header + 20, picture.fit_width);
    put_word(header + 22, picture_line_count());
    header[28] = uint8_t(planes);
    header[30] = 1; // ByteRun1
    header[34] = 1; // x aspect
    header[35] = 1; // y aspect
    put_word(header + 36, uint16_t(picture.view_width));
    put_word(header + 38, picture.screen_height);
}

// The program ends here, as it did on a header that could not be written; the partial file is
// removed first.
[[noreturn]] static void header_write_failed(const WriterState& state)
{
    char line[MESSAGE_LINE_SIZE];
    snprintf(line, sizeof line, "Can't write to %s", state.output_name);
    console_print_line(line);
    abandon_save();
    library_exit(255);
}

struct IlbmLayout {
    uint16_t planes;
    uint16_t row_bytes; // whole 16-bit words per plane row
    uint16_t map_bytes;
    uint32_t body_length;
};

static void write_ilbm_headers(WriterState& state, const IlbmLayout& layout,
                               const uint8_t* colour_map)
{
    uint8_t header[BMHD_CHUNK_END];
    build_form_header(header, layout.planes);
    uint8_t cmap[CHUNK_HEAD_SIZE] = {'C', 'M', 'A', 'P'};
    put_long(cmap + 4, layout.map_bytes);
    const uint8_t body[CHUNK_HEAD_SIZE] = {'B', 'O', 'D', 'Y', 0, 0, 0, 0};
    FileStream* file = state.output_file;
    if (stream_write(file, header, BMHD_CHUNK_END) != BMHD_CHUNK_END ||
        stream_write(file, cmap, CHUNK_HEAD_SIZE) != CHUNK_HEAD_SIZE ||
        stream_write(file, colour_map, layout.map_bytes) != layout.map_bytes ||
        stream_write(file, body, CHUNK_HEAD_SIZE) != CHUNK_HEAD_SIZE)
        header_write_failed(state);
}

static int16_t put_plane_row(WriterState& state, IlbmLayout& layout, const uint8_t* row,
                             uint8_t* packed)
{
    const uint16_t count = pack_byterun1(row, packed, layout.row_bytes);
    layout.body_length += count;
    return put_bytes(state, packed, count, PUT_LIMIT) < 0 ? int16_t(ERR_FILE) : 0;
}

static int16_t write_body(WriterState& state, IlbmLayout& layout, uint8_t* line, uint8_t* row,
                          uint8_t* packed)
{
    const uint16_t width = picture.fit_width;
    const uint16_t used_bytes = uint16_t((width + 7) / 8);
    for (uint16_t y = 0; y < picture_line_count(); ++y) {
        if (picture.mode_256)
            read_picture_pixels(y, line);
        for (uint16_t plane = 0; plane < layout.planes; ++plane) {
            if (picture.mode_256) {
                extract_plane(line, width, plane, row);
            } else {
                read_picture_plane(y, line, plane);
                memcpy(row, line, used_bytes);
            }
            memset(row + used_bytes, 0, layout.row_bytes - used_bytes);
            if (width % 8 != 0)
                row[used_bytes - 1] &= uint8_t(0xFF << (8 - width % 8));
            if (put_plane_row(state, layout, row, packed) < 0)
                return ERR_FILE;
        }
    }
    return flush_bytes(state) < 0 ? int16_t(ERR_FILE) : 0;
}

// The chunk lengths are known only now: the BODY's, then the FORM's, both set by seeking back.
// A write that fails leaves the file unreadable, so it counts as a full disk.
static int16_t patch_lengths(WriterState& state, const IlbmLayout& layout)
{
    FileStream* file = state.output_file;
    const bool odd = layout.body_length & 1;
    const uint8_t pad = 0;
    if (odd && stream_write(file, &pad, 1) != 1)
        return ERR_FILE;
    uint8_t length[4];
    put_long(length, layout.body_length);
    if (stream_seek(file, int32_t(BMHD_CHUNK_END + CHUNK_HEAD_SIZE + layout.map_bytes + 4),
                    SEEK_SET) != 0 ||
        stream_write(file, length, 4) != 4)
        return ERR_FILE;
    put_long(length, layout.body_length + 48 + layout.map_bytes + (odd ? 1 : 0));
    if (stream_seek(file, 4, SEEK_SET) != 0 || stream_write(file, length, 4) != 4)
        return ERR_FILE;
    return 0;
}

static int16_t write_ilbm(WriterState& state, IlbmLayout& layout, uint8_t* line, uint8_t* row,
                          uint8_t* packed)
{
    // In a 16-colour mode the map holds the EGA palette's colours; the picture's palette is left
    // as it is, since a mode that shows its colours through the DAC still needs it.
    uint8_t colour_map[PALETTE_BYTES];
    memcpy(colour_map, picture.palette, PALETTE_BYTES);
    if (!picture.mode_256)
        ega_to_rgb(colour_map);
    write_ilbm_headers(state, layout, colour_map);
    if (write_body(state, layout, line, row, packed) < 0)
        return ERR_FILE;
    return patch_lengths(state, layout);
}

int16_t save_ilbm(const char* base_name)
{
    IlbmLayout layout{};
    layout.planes = picture.mode_256 ? ILBM_PLANES_256 : ILBM_PLANES_16;
    layout.row_bytes = uint16_t(2 * ((picture.fit_width + 15) / 16));
    layout.map_bytes = picture.mode_256 ? PALETTE_BYTES : EGA_MAP_BYTES;
    layout.body_length = 0;

    // The line as read back, one plane row (with room for a byte past it), and the packed row: two
    // equal bytes between literals make a packed row longer than R + R / 127, so room is kept for
    // twice the row.
    const uint32_t line_size = picture_line_size();
    const uint32_t row_size = layout.row_bytes + 2u;
    auto* work = static_cast<uint8_t*>(near_malloc(line_size + row_size + 2u * layout.row_bytes));
    if (!work)
        return ERR_MEMORY;
    uint8_t* line = work;
    uint8_t* row = work + line_size;
    uint8_t* packed = row + row_size;

    WriterState state;
    int16_t status = writer_open(state, base_name, ".LBM", ILBM_NEAR_SIZE, "Deluxe Paint II");
    if (status >= 0)
        status = write_ilbm(state, layout, line, row, packed);
    near_free(work);
    writer_end(state, status);
    return 0;
}
