#include "writers/gif_encoder.h"

#include <cstring>
#include <new>

#include "base/messages.h"
#include "base/picture_state.h"
#include "base/text_services.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"

constexpr uint16_t GIF_FLUSH_MARK = GIF_NEAR_SIZE - 300; // a new sub-block always fits behind it
constexpr uint16_t GIF_LINE_SIZE = 2500;
constexpr uint16_t SCREEN_DESCRIPTOR_SIZE = 13;
constexpr uint16_t IMAGE_DESCRIPTOR_SIZE = 11; // ',' and the ten bytes up to the code size
constexpr uint16_t MAX_COLOUR_BITS = 8;
constexpr uint16_t EGA_COLOURS = 16;
constexpr uint8_t GIF_INTERLACED = 0x40;
constexpr uint8_t GIF_TRAILER = 0x3B;
constexpr uint32_t STRING_CODE_BITS = 12; // a slot's code, below its (prefix, pixel) key
constexpr uint32_t STRING_CODE_MASK = (1u << STRING_CODE_BITS) - 1;

constexpr uint16_t SMALL_TABLE_SLOTS = LZW_SMALL_TABLE_BYTES / sizeof(uint32_t);

static_assert(SMALL_TABLE_SLOTS >= LZW_TABLE_CODES, "a small table still has empty slots");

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

constexpr uint16_t PAIR_GENERATION_STEP = 1u << STRING_CODE_BITS;
constexpr uint16_t LAST_PAIR_GENERATION = 15 * PAIR_GENERATION_STEP;

void lzw_reset(LzwEncoder& enc)
{
    memset(enc.slots, 0, enc.slot_count * sizeof enc.slots[0]);
    enc.code_width = enc.code_size + 1;
    enc.next_code = enc.clear_code + 2;
    enc.code_limit = 2 * enc.clear_code;
    if (enc.pair_codes) {
        if (enc.pair_generation == LAST_PAIR_GENERATION) {
            memset(enc.pair_codes, 0, LZW_PAIR_CODES * sizeof enc.pair_codes[0]);
            enc.pair_generation = PAIR_GENERATION_STEP;
        } else {
            enc.pair_generation = uint16_t(enc.pair_generation + PAIR_GENERATION_STEP);
        }
    }
}

// The first slot to look at for a (prefix, pixel) key: the high bits of a multiplicative hash,
// scaled to the table without a division (for the full table, a shift).
static inline uint32_t first_slot(uint32_t key, uint32_t slot_count)
{
    const uint32_t hash = key * 0x9E3779B1u;
    return uint32_t((uint64_t(hash) * slot_count) >> 32);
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

// Bytes a pixel may add to the open sub-block in the encoding loop: 7 pending bits and a 12-bit
// code.
constexpr uint32_t MOST_BYTES_PER_PIXEL = 2;

// The fields of the encoder that change with every pixel. The encoding loop keeps them in a
// local copy, so that they can stay in registers while bytes are stored into the near buffer,
// and puts them back into the record before a cold path reads it. Below fast_end the open
// sub-block has room for the bytes of one more pixel. The pair generation changes only when a
// cold path starts a new table; it comes along so that the loop reads it from a register.
struct BusyFields {
    uint32_t next_code, code_limit, code_width;
    uint64_t accumulator;
    uint32_t pending_bits, out_width;
    uint32_t held, fast_end;
    uint32_t pair_generation;
};

static inline BusyFields take_busy(const LzwEncoder& enc)
{
    const uint32_t room = SUB_BLOCK_BYTES - MOST_BYTES_PER_PIXEL;
    const uint32_t fast_bytes =
        enc.block_open && enc.block_bytes < room ? room - enc.block_bytes : 0;
    return BusyFields{enc.next_code,   enc.code_limit,        enc.code_width,
                      enc.accumulator, enc.pending_bits,      enc.out_width,
                      enc.held,        enc.held + fast_bytes, enc.pair_generation};
}

static inline void put_back_busy(LzwEncoder& enc, const BusyFields& b)
{
    enc.next_code = uint16_t(b.next_code);
    enc.code_limit = uint16_t(b.code_limit);
    enc.code_width = uint16_t(b.code_width);
    enc.accumulator = b.accumulator;
    enc.pending_bits = uint16_t(b.pending_bits);
    enc.out_width = uint16_t(b.out_width);
    enc.block_bytes = uint16_t(enc.block_bytes + (b.held - enc.held));
    enc.held = uint16_t(b.held);
}

// Adds a code to the accumulator and puts its whole bytes into the sub-blocks. The width of a
// code reaches the file one code late: out_width is taken up after the code.
int16_t lzw_emit(LzwEncoder& enc, uint16_t code)
{
    enc.accumulator |= uint64_t(code & ((1u << enc.out_width) - 1)) << enc.pending_bits;
    enc.pending_bits = uint16_t(enc.pending_bits + enc.out_width);
    enc.out_width = enc.code_width;
    return put_whole_bytes(enc);
}

// A far block's pair entries are whatever the memory held: the first reset clears them, as
// after the last generation.
static void start_encoder(LzwEncoder& enc, WriterState& writer, uint32_t* slots,
                          uint16_t slot_count, LzwFarTables* far_tables, uint16_t code_size)
{
    enc = LzwEncoder{};
    enc.writer = &writer;
    enc.slots = slots;
    enc.slot_count = slot_count;
    if (far_tables) {
        enc.pair_codes = far_tables->pair_codes;
        enc.pair_generation = LAST_PAIR_GENERATION;
    }
    enc.code_size = code_size;
    enc.clear_code = uint16_t(1u << code_size);
    enc.end_code = enc.clear_code + 1;
    lzw_reset(enc);
    enc.out_width = enc.code_size + 1;
}

void lzw_start(LzwEncoder& enc, WriterState& writer, LzwStringTable& table, uint16_t code_size)
{
    start_encoder(enc, writer, table.slots, LZW_STRING_SLOTS, nullptr, code_size);
}

void lzw_start_in_slots(LzwEncoder& enc, WriterState& writer, uint32_t* slots, uint16_t slot_count,
                        uint16_t code_size)
{
    start_encoder(enc, writer, slots, slot_count, nullptr, code_size);
}

void lzw_start_far(LzwEncoder& enc, WriterState& writer, LzwFarTables& tables, uint16_t code_size)
{
    start_encoder(enc, writer, tables.slots, LZW_FAR_SLOTS, &tables, code_size);
}

constexpr uint32_t ACCUMULATOR_BYTES = 8;
static_assert(GIF_FLUSH_MARK + 1 + SUB_BLOCK_BYTES + ACCUMULATOR_BYTES <= GIF_NEAR_SIZE,
              "the accumulator's store behind the last sub-block stays in the near buffer");

// A table full at 4096 codes starts again behind a clear code; below 12 bits the codes widen.
static int16_t table_filled(LzwEncoder& enc)
{
    if (enc.code_width < LZW_MAX_WIDTH) {
        ++enc.code_width;
        enc.code_limit = uint16_t(enc.code_limit * 2);
        return 0;
    }
    lzw_reset(enc);
    return lzw_emit(enc, enc.clear_code);
}

// The string p + v's slot, or the empty slot where it will go; returns the slot's entry, 0 for
// a new string.
__attribute__((always_inline)) static inline uint32_t
find_string(const uint32_t* slots, uint32_t key, uint32_t slot_count, uint32_t& slot)
{
    slot = first_slot(key, slot_count);
    uint32_t entry = slots[slot];
    while (entry != 0 && entry >> STRING_CODE_BITS != key) {
        if (++slot == slot_count)
            slot = 0;
        entry = slots[slot];
    }
    return entry;
}

// Sends the prefix of the string just defined and takes up the next code. The accumulator's low
// eight bytes are stored behind the open sub-block and its whole bytes kept.
__attribute__((always_inline)) static inline int16_t send_prefix(LzwEncoder& enc, BusyFields& b,
                                                                 uint8_t* out, uint32_t p)
{
    ++b.next_code;
    b.accumulator |= uint64_t(p) << b.pending_bits;
    b.pending_bits += b.out_width;
    b.out_width = b.code_width;
    if (b.held < b.fast_end) {
        uint8_t* to = out + b.held;
        for (uint32_t k = 0; k < ACCUMULATOR_BYTES; ++k)
            to[k] = uint8_t(b.accumulator >> 8 * k);
        const uint32_t whole = b.pending_bits / 8;
        b.held += whole;
        b.accumulator >>= 8 * whole;
        b.pending_bits %= 8;
    } else {
        put_back_busy(enc, b);
        if (put_whole_bytes(enc) < 0)
            return ERR_FILE;
        b = take_busy(enc);
    }
    if (b.next_code == b.code_limit) {
        put_back_busy(enc, b);
        if (table_filled(enc) < 0)
            return ERR_FILE;
        b = take_busy(enc);
    }
    return 0;
}

// The encoding loop over a table of slot_count slots; inlined once for the full table, whose
// size the compiler then knows, once for a small block and once for the far tables. A string
// of one pixel is mostly found, a longer one mostly not: the two searches are kept apart, so
// that each one's outcome is easier to foresee. With the pair table a root prefix is looked up
// by its pixel pair and never hashed. A code sent is a string already defined, so it always
// fits its width.
__attribute__((always_inline)) static inline int16_t
encode_pixels_in(LzwEncoder& enc, const uint8_t* pixels, uint32_t i, uint32_t count, uint32_t& p,
                 uint32_t slot_count, bool with_pairs)
{
    uint32_t* const slots = enc.slots;
    uint16_t* const pair_codes = enc.pair_codes;
    const uint32_t clear_code = enc.clear_code;
    uint8_t* const out = enc.writer->near_buffer;
    BusyFields b = take_busy(enc);
    while (i < count) {
        uint32_t v = pixels[i++];
        if (with_pairs && p < clear_code) {
            uint16_t& pair = pair_codes[p << 8 | v];
            if ((pair ^ b.pair_generation) >= LZW_TABLE_CODES) {
                pair = uint16_t(b.pair_generation | b.next_code);
                if (send_prefix(enc, b, out, p) < 0)
                    return ERR_FILE;
                p = v;
                continue;
            }
            p = pair & STRING_CODE_MASK;
            if (i == count)
                break; // the pixels end inside a string found
            v = pixels[i++];
        }
        uint32_t slot;
        uint32_t entry = find_string(slots, p << 8 | v, slot_count, slot);
        while (entry != 0) {
            p = entry & STRING_CODE_MASK;
            if (i == count)
                break;
            v = pixels[i++];
            entry = find_string(slots, p << 8 | v, slot_count, slot);
        }
        if (entry != 0)
            break; // the pixels end inside a string found
        // A new string: define it, send its prefix, start again from v.
        slots[slot] = (p << 8 | v) << STRING_CODE_BITS | b.next_code;
        if (send_prefix(enc, b, out, p) < 0)
            return ERR_FILE;
        p = v;
    }
    put_back_busy(enc, b);
    return put_whole_bytes(enc);
}

int16_t lzw_encode_pixels(LzwEncoder& enc, const uint8_t* pixels, uint32_t count, bool& have_prefix,
                          uint16_t& prefix)
{
    uint32_t i = 0;
    if (!have_prefix && count > 0) {
        prefix = pixels[i++];
        have_prefix = true;
    }
    uint32_t p = prefix;
    int16_t status;
    if (enc.pair_codes)
        status = encode_pixels_in(enc, pixels, i, count, p, LZW_FAR_SLOTS, true);
    else if (enc.slot_count == LZW_STRING_SLOTS)
        status = encode_pixels_in(enc, pixels, i, count, p, LZW_STRING_SLOTS, false);
    else
        status = encode_pixels_in(enc, pixels, i, count, p, enc.slot_count, false);
    prefix = uint16_t(p);
    return status;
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

// Colour bits j: from the picture's colour count (its lowest set bit), 4 for a picture of 16 or
// more colours in a 16-colour mode, and in every case enough for the highest pixel value on the
// screen, so that no pixel names a colour beyond the table. A picture without a colour table
// (count 0) gets the fewest bits that hold its pixel values, at least 1.
// The screen is read for its highest value only when the count leaves fewer than eight bits.
static uint16_t colour_bits(uint8_t* line)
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
    if (j < MAX_COLOUR_BITS) {
        const uint8_t highest_value = highest_pixel_value(line);
        while (j < MAX_COLOUR_BITS && (1u << j) <= highest_value)
            ++j;
    }
    return j > 0 ? j : 1;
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

// The blocks of one save: the near string table's slots and the line buffer, and the far
// tables when DOS has a block for them (null otherwise: the near table serves).
struct GifBuffers {
    uint32_t* slots;
    uint16_t slot_count;
    uint8_t* line;
    LzwFarTables* far_tables;
};

static int16_t write_gif(WriterState& state, const GifBuffers& buffers, bool interlaced)
{
    const uint16_t j = colour_bits(buffers.line);
    const uint16_t code_size = j < 2 ? 2 : j;
    if (write_gif_headers(state, j, code_size, interlaced) < 0)
        return ERR_FILE;

    uint8_t* const line = buffers.line;
    LzwEncoder enc;
    if (buffers.far_tables)
        lzw_start_far(enc, state, *buffers.far_tables, code_size);
    else
        lzw_start_in_slots(enc, state, buffers.slots, buffers.slot_count, code_size);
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

// The full string table when the near heap holds it, the line buffer and still the output
// buffer that writer_begin will ask for; otherwise nothing is kept and the caller takes the small
// table. False when there is no room.
static bool take_full_table(GifBuffers& buffers, uint16_t line_size)
{
    auto* table = static_cast<LzwStringTable*>(near_malloc(sizeof(LzwStringTable)));
    auto* line = table ? static_cast<uint8_t*>(near_malloc(line_size)) : nullptr;
    if (!line || near_largest_free() < GIF_NEAR_SIZE) {
        near_free(line);
        near_free(table);
        return false;
    }
    buffers = GifBuffers{table->slots, LZW_STRING_SLOTS, line, nullptr};
    return true;
}

int16_t save_gif(const char* base_name, bool interlaced)
{
    const uint16_t line_size =
        picture_line_size() > GIF_LINE_SIZE ? picture_line_size() : GIF_LINE_SIZE;
    GifBuffers buffers{};
    if (!take_full_table(buffers, line_size)) {
        auto* slots = static_cast<uint32_t*>(near_malloc(LZW_SMALL_TABLE_BYTES));
        if (!slots)
            return ERR_MEMORY;
        auto* line = static_cast<uint8_t*>(near_malloc(line_size));
        if (!line) {
            near_free(slots);
            return ERR_MEMORY;
        }
        buffers = GifBuffers{slots, SMALL_TABLE_SLOTS, line, nullptr};
    }

    WriterState state;
    int16_t status = writer_begin(state, base_name, ".GIF", GIF_NEAR_SIZE);
    if (status >= 0) {
        announce_packing(state, "GIF");
        status = writer_create(state);
        // The far tables are asked for only now, once the save holds every block it cannot do
        // without, and given back before writer_end keeps the screen under its result lines.
        const uint16_t far_segment =
            status >= 0 ? alloc_paragraphs(LZW_FAR_TABLE_PARAGRAPHS) : uint16_t(0);
        if (uint8_t* far = far_segment ? far_data(far_segment, sizeof(LzwFarTables)) : nullptr)
            buffers.far_tables = new (far) LzwFarTables;
        if (status >= 0)
            status = write_gif(state, buffers, interlaced);
        if (far_segment)
            free_paragraphs(far_segment);
    }
    near_free(buffers.line);
    near_free(buffers.slots);
    writer_end(state, status);
    return 0;
}
