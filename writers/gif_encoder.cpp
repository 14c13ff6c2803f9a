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
constexpr uint16_t CODE_WORD_BYTES = 4;   // code bits go to the sub-blocks a 32-bit word at a time
constexpr uint32_t STRING_CODE_BITS = 12; // a slot's code, below its (prefix, pixel) key
constexpr uint32_t STRING_CODE_MASK = (1u << STRING_CODE_BITS) - 1;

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
static int16_t open_sub_block(LzwEncoder& enc)
{
    if (enc.held >= GIF_FLUSH_MARK && write_held(enc) < 0)
        return ERR_FILE;
    enc.block_start = enc.held++;
    enc.block_bytes = 0;
    enc.block_open = true;
    return 0;
}

static inline int16_t put_code_byte(LzwEncoder& enc, uint8_t byte)
{
    if (!enc.block_open && open_sub_block(enc) < 0)
        return ERR_FILE;
    enc.writer->near_buffer[enc.held++] = byte;
    if (++enc.block_bytes == SUB_BLOCK_BYTES)
        close_sub_block(enc);
    return 0;
}

void lzw_reset(LzwEncoder& enc)
{
    enc.code_width = enc.code_size + 1;
    enc.next_code = enc.clear_code + 2;
    enc.code_limit = 2 * enc.clear_code;
    memset(enc.table->slots, 0, sizeof enc.table->slots);
}

// The first slot to look at for a (prefix, pixel) key: the high bits of a multiplicative hash,
// scaled to the table without a division.
static inline uint32_t first_slot(uint32_t key)
{
    const uint32_t hash = key * 0x9E3779B1u;
    return uint32_t((uint64_t(hash) * LZW_STRING_SLOTS) >> 32);
}

// Puts the accumulator's whole bytes into the sub-blocks, leaving 0 to 7 bits pending.
static int16_t put_whole_bytes(LzwEncoder& enc)
{
    while (enc.pending_bits >= 8) {
        if (put_code_byte(enc, uint8_t(enc.accumulator)) < 0)
            return ERR_FILE;
        enc.accumulator >>= 8;
        enc.pending_bits -= 8;
    }
    return 0;
}

// The fields of the encoder that change with every code. The encoding loop keeps them in a
// local copy, so that they can stay in registers while bytes are stored into the near buffer,
// and puts them back into the record before a cold path reads it.
struct BusyFields {
    uint32_t next_code, code_limit, code_width;
    uint64_t accumulator;
    uint32_t pending_bits, out_width, out_mask;
};

static inline BusyFields take_busy(const LzwEncoder& enc)
{
    return BusyFields{enc.next_code,    enc.code_limit, enc.code_width, enc.accumulator,
                      enc.pending_bits, enc.out_width,  enc.out_mask};
}

static inline void put_back_busy(LzwEncoder& enc, const BusyFields& b)
{
    enc.next_code = uint16_t(b.next_code);
    enc.code_limit = uint16_t(b.code_limit);
    enc.code_width = uint16_t(b.code_width);
    enc.accumulator = b.accumulator;
    enc.pending_bits = uint16_t(b.pending_bits);
    enc.out_width = uint16_t(b.out_width);
    enc.out_mask = b.out_mask;
}

// Adds a code to the accumulator, whose bits go to the sub-blocks four bytes in one store when
// they fit in the open sub-block, else byte by byte. The width of a code reaches the file one
// code late: out_width is taken up after the code.
static inline int16_t pack_code(LzwEncoder& enc, BusyFields& b, uint32_t code)
{
    b.accumulator |= uint64_t(code & b.out_mask) << b.pending_bits;
    b.pending_bits += b.out_width;
    b.out_width = b.code_width;
    b.out_mask = (1u << b.out_width) - 1;
    if (b.pending_bits < 8 * CODE_WORD_BYTES)
        return 0;
    if (!enc.block_open || enc.block_bytes + CODE_WORD_BYTES > SUB_BLOCK_BYTES) {
        put_back_busy(enc, b);
        const int16_t status = put_whole_bytes(enc);
        b = take_busy(enc);
        return status;
    }
    uint8_t* to = enc.writer->near_buffer + enc.held;
    const uint32_t word = uint32_t(b.accumulator);
    to[0] = uint8_t(word);
    to[1] = uint8_t(word >> 8);
    to[2] = uint8_t(word >> 16);
    to[3] = uint8_t(word >> 24);
    b.accumulator >>= 8 * CODE_WORD_BYTES;
    b.pending_bits -= 8 * CODE_WORD_BYTES;
    enc.held += CODE_WORD_BYTES;
    enc.block_bytes += CODE_WORD_BYTES;
    if (enc.block_bytes == SUB_BLOCK_BYTES)
        close_sub_block(enc);
    return 0;
}

int16_t lzw_emit(LzwEncoder& enc, uint16_t code)
{
    BusyFields b = take_busy(enc);
    const int16_t status = pack_code(enc, b, code);
    put_back_busy(enc, b);
    if (status < 0)
        return ERR_FILE;
    return put_whole_bytes(enc);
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
    uint32_t* const slots = enc.table->slots;
    uint32_t i = 0;
    if (!have_prefix && count > 0) {
        prefix = pixels[i++];
        have_prefix = true;
    }
    uint32_t p = prefix;
    BusyFields b = take_busy(enc);
    for (; i < count; ++i) {
        const uint32_t v = pixels[i];
        // Look for the string p + v; the probe ends at its slot or at an empty one.
        const uint32_t key = p << 8 | v;
        uint32_t slot = first_slot(key);
        uint32_t entry = slots[slot];
        while (entry != 0 && entry >> STRING_CODE_BITS != key) {
            if (++slot == LZW_STRING_SLOTS)
                slot = 0;
            entry = slots[slot];
        }
        if (entry != 0) {
            p = entry & STRING_CODE_MASK;
            continue;
        }
        // A new string: define it, send its prefix, start again from v.
        slots[slot] = key << STRING_CODE_BITS | b.next_code;
        ++b.next_code;
        if (pack_code(enc, b, p) < 0)
            return ERR_FILE;
        p = v;
        if (b.next_code == b.code_limit) {
            if (b.code_width == LZW_MAX_WIDTH) {
                put_back_busy(enc, b);
                lzw_reset(enc);
                b = take_busy(enc);
                if (pack_code(enc, b, enc.clear_code) < 0)
                    return ERR_FILE;
            } else {
                ++b.code_width;
                b.code_limit *= 2;
            }
        }
    }
    put_back_busy(enc, b);
    prefix = uint16_t(p);
    return put_whole_bytes(enc);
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
