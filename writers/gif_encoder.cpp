#include "writers/gif_encoder.h"

#include <cstring>

#include "app/messages.h"
#include "loader/picture_state.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"

constexpr uint16_t GIF_FLUSH_MARK = GIF_NEAR_SIZE - 300; // a new sub-block always fits behind it
constexpr uint16_t STRING_TABLE_BYTES = 20500;
constexpr uint16_t GIF_LINE_SIZE = 2500;
constexpr uint16_t SCREEN_DESCRIPTOR_SIZE = 13;
constexpr uint16_t IMAGE_DESCRIPTOR_SIZE = 11; // ',' and the ten bytes up to the code size
constexpr uint16_t MAX_COLOUR_BITS = 8;
constexpr uint16_t EGA_COLOURS = 16;
constexpr uint8_t GIF_INTERLACED = 0x40;
constexpr uint8_t GIF_TRAILER = 0x3B;

static_assert(sizeof(LzwStringTable) <= STRING_TABLE_BYTES, "the string table fits its block");

struct InterlacePass {
    uint16_t first, step;
};
constexpr InterlacePass INTERLACE_PASSES[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr InterlacePass PLAIN_ORDER[] = {{0, 1}};

static int16_t write_held(LzwEncoder& enc)
{
    WriterState& w = *enc.writer;
    if (stream_write(w.output_file, w.near_buffer, enc.held) != enc.held)
        return ERR_FILE;
    enc.held = 0;
    return 0;
}

static void close_sub_block(LzwEncoder& enc)
{
    enc.writer->near_buffer[enc.block_start] = uint8_t(enc.block_bytes);
    enc.block_open = false;
}

// Sub-blocks stay in the near buffer until their length is known; the buffer goes to the file
// when a new sub-block is opened behind the flush mark.
static int16_t put_code_byte(LzwEncoder& enc, uint8_t byte)
{
    if (!enc.block_open) {
        if (enc.held >= GIF_FLUSH_MARK && write_held(enc) < 0)
            return ERR_FILE;
        enc.block_start = enc.held++;
        enc.block_bytes = 0;
        enc.block_open = true;
    }
    enc.writer->near_buffer[enc.held++] = byte;
    if (++enc.block_bytes == SUB_BLOCK_BYTES)
        close_sub_block(enc);
    return 0;
}

void lzw_reset(LzwEncoder& enc)
{
    LzwStringTable& t = *enc.table;
    enc.code_width = enc.code_size + 1;
    enc.next_code = enc.clear_code + 2;
    enc.code_limit = 2 * enc.clear_code;
    memset(t.first_child, 0, sizeof t.first_child);
    memset(t.next_sibling, 0, sizeof t.next_sibling);
    for (uint16_t i = 0; i < enc.clear_code; ++i)
        t.suffix[i] = uint8_t(i);
}

// The width of a code reaches the file one code late: out_width is taken up after the code.
int16_t lzw_emit(LzwEncoder& enc, uint16_t code)
{
    enc.accumulator |= (code & enc.out_mask) << enc.pending_bits;
    enc.pending_bits += enc.out_width;
    while (enc.pending_bits >= 8) {
        if (put_code_byte(enc, uint8_t(enc.accumulator)) < 0)
            return ERR_FILE;
        enc.accumulator >>= 8;
        enc.pending_bits -= 8;
    }
    enc.out_width = enc.code_width;
    enc.out_mask = (1u << enc.out_width) - 1;
    return 0;
}

void lzw_start(LzwEncoder& enc, WriterState& writer, LzwStringTable& table, uint16_t code_size)
{
    enc = LzwEncoder{};
    enc.writer = &writer;
    enc.table = &table;
    enc.code_size = code_size;
    enc.clear_code = uint16_t(1u << code_size);
    enc.end_code = enc.clear_code + 1;
    lzw_reset(enc);
    enc.out_width = enc.code_size + 1;
    enc.out_mask = (1u << enc.out_width) - 1;
}

int16_t lzw_encode_pixels(LzwEncoder& enc, const uint8_t* pixels, uint32_t count, bool& have_prefix,
                          uint16_t& prefix)
{
    LzwStringTable& t = *enc.table;
    uint32_t i = 0;
    if (!have_prefix && count > 0) {
        prefix = pixels[i++];
        have_prefix = true;
    }
    uint16_t p = prefix;
    for (; i < count; ++i) {
        const uint8_t v = pixels[i];
        // Search the codes that extend p for one ending in v.
        uint16_t* link = &t.first_child[p];
        uint16_t x = *link;
        while (x != 0 && t.suffix[x] != v) {
            link = &t.next_sibling[x];
            x = *link;
        }
        if (x != 0) {
            p = x;
            continue;
        }
        // A new string: define it, send its prefix, start again from v.
        t.suffix[enc.next_code] = v;
        *link = enc.next_code;
        ++enc.next_code;
        if (lzw_emit(enc, p) < 0)
            return ERR_FILE;
        p = v;
        if (enc.next_code == enc.code_limit) {
            if (enc.code_width == LZW_MAX_WIDTH) {
                lzw_reset(enc);
                if (lzw_emit(enc, enc.clear_code) < 0)
                    return ERR_FILE;
            } else {
                ++enc.code_width;
                enc.code_limit *= 2;
            }
        }
    }
    prefix = p;
    return 0;
}

int16_t lzw_finish(LzwEncoder& enc, bool have_prefix, uint16_t prefix)
{
    if (have_prefix && lzw_emit(enc, prefix) < 0)
        return ERR_FILE;
    if (lzw_emit(enc, enc.end_code) < 0)
        return ERR_FILE;
    // The zero code pushes the end code's last bits out; its own bits that are left over are
    // dropped. When it did not fill a byte, the end code's bits go out as one more byte.
    const uint16_t end_bits = enc.pending_bits;
    const uint16_t zero_width = enc.out_width;
    if (lzw_emit(enc, 0) < 0)
        return ERR_FILE;
    if (end_bits > 0 && end_bits + zero_width < 8 &&
        put_code_byte(enc, uint8_t(enc.accumulator)) < 0)
        return ERR_FILE;
    if (enc.block_open)
        close_sub_block(enc);
    enc.writer->near_buffer[enc.held++] = 0;
    enc.writer->near_buffer[enc.held++] = GIF_TRAILER;
    return write_held(enc);
}

// Colour bits j: from the picture's colour count (its lowest set bit), 4 for a picture of 16 or
// more colours in a 16-colour mode, and in every case enough for the highest pixel value on the
// screen, so that no pixel names a colour beyond the table. A picture without a colour table
// (count 0) gets the fewest bits that hold its pixel values, at least 1.
static uint16_t colour_bits(uint8_t highest_value)
{
    uint16_t j = 0;
    if (picture.mode_256 || picture.color_count < EGA_COLOURS) {
        for (uint16_t bit = 0; bit <= MAX_COLOUR_BITS; ++bit) {
            if (picture.color_count >> bit & 1) {
                j = bit;
                break;
            }
        }
    } else {
        j = 4;
    }
    while (j < MAX_COLOUR_BITS && (1u << j) <= highest_value)
        ++j;
    return j > 0 ? j : 1;
}

static uint8_t highest_pixel_value(uint8_t* line)
{
    uint8_t highest = 0;
    for (uint16_t y = 0; y < picture_line_count(); ++y) {
        read_picture_pixels(y, line);
        for (uint16_t x = 0; x < picture.fit_width; ++x)
            if (line[x] > highest)
                highest = line[x];
    }
    return highest;
}

static void put_word(uint8_t* to, uint16_t value)
{
    to[0] = low_byte(value);
    to[1] = high_byte(value);
}

static int16_t write_gif_headers(WriterState& state, uint16_t j, uint16_t code_size,
                                 bool interlaced)
{
    const uint16_t width = picture.fit_width;
    const uint16_t height = picture_line_count();
    uint8_t screen[SCREEN_DESCRIPTOR_SIZE] = {'G', 'I', 'F', '8', '7', 'a'};
    put_word(screen + 6, width);
    put_word(screen + 8, height);
    screen[10] = uint8_t(0x8F + j); // global table, colour resolution 1, table size j - 1
    screen[11] = 0;
    screen[12] = 0;

    // In a 16-colour mode the colours are the EGA palette's; the picture's palette is left as
    // it is, since a mode that shows its colours through the DAC still needs it.
    uint8_t colours[PALETTE_BYTES];
    memcpy(colours, picture.palette, PALETTE_BYTES);
    if (!picture.mode_256)
        ega_to_rgb(colours);
    const uint32_t table_bytes = 3u << j;

    uint8_t image[IMAGE_DESCRIPTOR_SIZE] = {','};
    put_word(image + 1, 0);
    put_word(image + 3, 0);
    put_word(image + 5, width);
    put_word(image + 7, height);
    image[9] = uint8_t((j - 1) | (interlaced ? GIF_INTERLACED : 0));
    image[10] = uint8_t(code_size);

    // A short write here is a full disk like any other: the file is not worth keeping.
    if (stream_write(state.output_file, screen, sizeof screen) != sizeof screen ||
        stream_write(state.output_file, colours, table_bytes) != table_bytes ||
        stream_write(state.output_file, image, sizeof image) != sizeof image)
        return ERR_FILE;
    return 0;
}

static int16_t write_gif(WriterState& state, LzwStringTable& table, uint8_t* line, bool interlaced)
{
    const uint16_t j = colour_bits(highest_pixel_value(line));
    const uint16_t code_size = j < 2 ? 2 : j;
    if (write_gif_headers(state, j, code_size, interlaced) < 0)
        return ERR_FILE;

    LzwEncoder enc;
    lzw_start(enc, state, table, code_size);
    if (lzw_emit(enc, enc.clear_code) < 0)
        return ERR_FILE;
    const InterlacePass* passes = interlaced ? INTERLACE_PASSES : PLAIN_ORDER;
    const int pass_count = interlaced ? 4 : 1;
    bool have_prefix = false;
    uint16_t prefix = 0;
    for (int pass = 0; pass < pass_count; ++pass) {
        for (uint32_t y = passes[pass].first; y < picture_line_count(); y += passes[pass].step) {
            read_picture_pixels(uint16_t(y), line);
            if (lzw_encode_pixels(enc, line, picture.fit_width, have_prefix, prefix) < 0)
                return ERR_FILE;
        }
    }
    return lzw_finish(enc, have_prefix, prefix);
}

int16_t save_gif(const char* base_name, bool interlaced)
{
    auto* table = static_cast<LzwStringTable*>(near_malloc(STRING_TABLE_BYTES));
    if (!table)
        return ERR_MEMORY;
    const uint16_t line_size =
        picture_line_size() > GIF_LINE_SIZE ? picture_line_size() : GIF_LINE_SIZE;
    auto* line = static_cast<uint8_t*>(near_malloc(line_size));
    if (!line) {
        near_free(table);
        return ERR_MEMORY;
    }

    WriterState state;
    int16_t status = writer_begin(state, base_name, ".GIF", GIF_NEAR_SIZE);
    if (status >= 0) {
        announce_packing(state, "GIF");
        state.output_file = stream_open(state.output_name, "wb");
        status =
            state.output_file ? write_gif(state, *table, line, interlaced) : int16_t(ERR_OUTPUT);
    }
    near_free(line);
    near_free(table);
    writer_end(state, status);
    return 0;
}
