// GIF output through a fast LZW encoder: strings found in hashed tables of (prefix, pixel) keys,
// or at their pixel pair, and codes packed through a 64-bit accumulator. Its plain twin is the
// greedy encoder over an ordered map in tests/writers/gif_string_table_test.cpp, which hands both
// the same pixels, in pieces as a picture's lines come, and wants the same codes from each.
#include "writers/gif_encoder.h"

#include <cstring>
#include <new>

#include "base/messages.h"
#include "base/picture_state.h"
#include "base/text_services.h"
#include "platform/runtime_library.h"
#include "writers/picture_lines.h"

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

// The encoding loop takes the pixels in chunks and stores no more than a chunk's worth of bytes
// between two looks at the raw area's room: a code of at most 12 bits per pixel, one clear code
// (a table fills at most once in a chunk), the pending bits, and the accumulator's eight bytes
// stored behind the last whole byte.
constexpr uint32_t ENCODE_CHUNK_PIXELS = 1024;
constexpr uint32_t ACCUMULATOR_BYTES = 8;
constexpr uint32_t MOST_CHUNK_BYTES =
    (LZW_MAX_WIDTH * (ENCODE_CHUNK_PIXELS + 1) + 7) / 8 + ACCUMULATOR_BYTES;
constexpr uint32_t MOST_EMIT_BYTES = 2 + ACCUMULATOR_BYTES; // one code by lzw_emit
static_assert(ENCODE_CHUNK_PIXELS < LZW_TABLE_CODES - 258, "a table fills at most once a chunk");

// The near buffer: the framed area, then the raw area. Framing leaves less than a sub-block in
// the raw area, so a chunk always fits behind it; the framed area keeps room for the block
// terminator and the trailer.
constexpr uint16_t GIF_RAW_SIZE = 2048;
constexpr uint16_t GIF_RAW_START = GIF_NEAR_SIZE - GIF_RAW_SIZE;
constexpr uint16_t GIF_FRAMED_LIMIT = GIF_RAW_START - 2;
static_assert(SUB_BLOCK_BYTES + MOST_CHUNK_BYTES <= GIF_RAW_SIZE, "a chunk fits the raw area");
static_assert(GIF_FRAMED_LIMIT > 1 + SUB_BLOCK_BYTES, "a sub-block fits the framed area");
static_assert(SCREEN_DESCRIPTOR_SIZE + PALETTE_BYTES + IMAGE_DESCRIPTOR_SIZE < GIF_FRAMED_LIMIT,
              "the headers fit the framed area");

struct InterlacePass {
    uint16_t first, step;
};
constexpr InterlacePass INTERLACE_PASSES[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
constexpr InterlacePass PLAIN_ORDER[] = {{0, 1}};

static int16_t write_framed(LzwEncoder& enc)
{
    WriterState& w = *enc.writer;
    if (stream_write(w.output_file, w.near_buffer, enc.framed_held) != enc.framed_held)
        return ERR_FILE;
    enc.framed_held = 0;
    return 0;
}

// Copies the raw area's whole sub-blocks, and with `all` also the last part one, into the
// framed area, each behind its length byte; what is left moves to the raw area's start.
static int16_t frame_codes(LzwEncoder& enc, bool all)
{
    uint8_t* const near = enc.writer->near_buffer;
    const uint8_t* const raw = near + GIF_RAW_START;
    uint32_t taken = 0;
    while (enc.s.raw_held - taken >= SUB_BLOCK_BYTES || (all && taken < enc.s.raw_held)) {
        const uint32_t rest = enc.s.raw_held - taken;
        const uint32_t bytes = rest < SUB_BLOCK_BYTES ? rest : SUB_BLOCK_BYTES;
        if (enc.framed_held + 1 + bytes > GIF_FRAMED_LIMIT && write_framed(enc) < 0)
            return ERR_FILE;
        near[enc.framed_held++] = uint8_t(bytes);
        memcpy(near + enc.framed_held, raw + taken, bytes);
        enc.framed_held = uint16_t(enc.framed_held + bytes);
        taken += bytes;
    }
    memmove(near + GIF_RAW_START, raw + taken, enc.s.raw_held - taken);
    enc.s.raw_held -= taken;
    return 0;
}

constexpr uint16_t PAIR_GENERATION_STEP = 1u << STRING_CODE_BITS;
constexpr uint16_t LAST_PAIR_GENERATION = 15 * PAIR_GENERATION_STEP;

void lzw_reset(LzwEncoder& enc)
{
    memset(enc.slots, 0, enc.slot_count * sizeof enc.slots[0]);
    enc.s.code_width = enc.code_size + 1;
    enc.s.next_code = enc.clear_code + 2;
    enc.s.widening_code = 2 * enc.clear_code;
    if (enc.pair_codes) {
        if (enc.s.pair_generation == LAST_PAIR_GENERATION) {
            memset(enc.pair_codes, 0, LZW_PAIR_CODES * sizeof enc.pair_codes[0]);
            enc.s.pair_generation = PAIR_GENERATION_STEP;
        } else {
            enc.s.pair_generation += PAIR_GENERATION_STEP;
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

// Adds a code in the current width to the accumulator and stores its whole bytes behind the raw
// area's.
static inline void put_code(uint8_t* raw, LzwLoopState& s, uint32_t code)
{
    s.accumulator |= uint64_t(code) << s.pending_bits;
    s.pending_bits += s.code_width;
    memcpy(raw + s.raw_held, &s.accumulator, ACCUMULATOR_BYTES); // little-endian: low bytes first
    s.raw_held += s.pending_bits / 8;
    s.accumulator >>= s.pending_bits & ~7u;
    s.pending_bits %= 8;
}

// put_code on the encoder's own state: for the paths outside the loop.
static void put_code_in_width(LzwEncoder& enc, uint32_t code)
{
    put_code(enc.writer->near_buffer + GIF_RAW_START, enc.s, code);
}

int16_t lzw_emit(LzwEncoder& enc, uint16_t code)
{
    if (enc.s.raw_held + MOST_EMIT_BYTES > GIF_RAW_SIZE && frame_codes(enc, false) < 0)
        return ERR_FILE;
    put_code_in_width(enc, code & ((1u << enc.s.code_width) - 1));
    return 0;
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
        enc.s.pair_generation = LAST_PAIR_GENERATION;
    }
    enc.code_size = code_size;
    enc.clear_code = uint16_t(1u << code_size);
    enc.end_code = enc.clear_code + 1;
    lzw_reset(enc);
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

// The string just defined took widening_code: below 12 bits the codes after the next one are a
// bit wider; a table full at 4095 starts again behind a clear code, sent in 12 bits. The chunk's
// room holds the clear code.
static void table_widened(LzwEncoder& enc)
{
    LzwLoopState& s = enc.s;
    if (s.code_width < LZW_MAX_WIDTH) {
        ++s.code_width;
        ++s.next_code;
        s.widening_code =
            s.code_width == LZW_MAX_WIDTH ? LZW_TABLE_CODES - 1u : 2 * s.widening_code;
        return;
    }
    put_code_in_width(enc, enc.clear_code);
    lzw_reset(enc);
}

// The first slot of the string p + v in the far tables' slots, four for each prefix code: the
// prefix shifted up, turned by a spread of the pixel. The pixel is known before the prefix is
// found, so only a shift and an exclusive-or lie between finding one string and looking for the
// next, where first_slot's hash of the whole key puts a multiply; the strings spread as evenly.
static_assert(LZW_FAR_SLOTS == 4 * LZW_TABLE_CODES, "a prefix code shifted by two is a far slot");
constexpr uint32_t FAR_SLOT_BITS = 14;
static_assert(1u << FAR_SLOT_BITS == LZW_FAR_SLOTS, "the spread is a far slot");

static inline uint32_t far_first_slot(uint32_t p, uint32_t v)
{
    return p << 2 ^ uint32_t(v * 0x9E3779B1u) >> (32 - FAR_SLOT_BITS);
}

// The first slot of the string p + v in the loop's table: the far slots' own, or the hash.
__attribute__((always_inline)) static inline uint32_t
string_first_slot(uint32_t p, uint32_t v, uint32_t slot_count, bool far)
{
    return far ? far_first_slot(p, v) : first_slot(p << 8 | v, slot_count);
}

// The string p + v's slot, or the empty slot where it will go, searched from the slot given;
// returns the slot's entry, 0 for a new string. The string found is looked for first: a slot
// holds the key in bits 12-31.
__attribute__((always_inline)) static inline uint32_t
find_string(const uint32_t* slots, uint32_t key, uint32_t slot_count, uint32_t& slot)
{
    const uint32_t wanted = key << STRING_CODE_BITS;
    uint32_t entry = slots[slot];
    while ((entry ^ wanted) > STRING_CODE_MASK) {
        if (entry == 0)
            return 0;
        if (++slot == slot_count)
            slot = 0;
        entry = slots[slot];
    }
    return entry;
}

// Sends the prefix of the string just defined and takes up the next code. A code sent is a
// string already defined, so it always fits its width.
__attribute__((always_inline)) static inline void send_prefix(LzwEncoder& enc, LzwLoopState& r,
                                                              uint8_t* raw, uint32_t p)
{
    put_code(raw, r, p);
    if (r.next_code == r.widening_code) {
        enc.s = r;
        table_widened(enc);
        r = enc.s;
    } else {
        ++r.next_code;
    }
}

// The encoding loop over a table of slot_count slots, for the pixels i to end of a chunk;
// inlined once for the full table, whose size the compiler then knows, once for a small block
// and once for the far tables. A string of one pixel is mostly found, a longer one mostly not:
// the two searches are kept apart, so that each one's outcome is easier to foresee. With the
// pair table a root prefix is looked up by its pixel pair and never hashed.
__attribute__((always_inline)) static inline void
encode_pixels_in(LzwEncoder& enc, const uint8_t* pixels, uint32_t i, uint32_t end, uint32_t& p,
                 uint32_t slot_count, bool with_pairs)
{
    uint32_t* const slots = enc.slots;
    uint16_t* const pair_codes = enc.pair_codes;
    const uint32_t clear_code = enc.clear_code;
    uint8_t* const raw = enc.writer->near_buffer + GIF_RAW_START;
    LzwLoopState r = enc.s; // the copy held in registers: only inlined helpers are handed it
    while (i < end) {
        uint32_t v = pixels[i++];
        if (with_pairs && p < clear_code) {
            uint16_t& pair = pair_codes[p << 8 | v];
            if ((pair ^ r.pair_generation) >= LZW_TABLE_CODES) {
                pair = uint16_t(r.pair_generation | r.next_code);
                send_prefix(enc, r, raw, p);
                p = v;
                continue;
            }
            p = pair & STRING_CODE_MASK;
            if (i == end)
                break; // the pixels end inside a string found
            v = pixels[i++];
        }
        uint32_t slot = string_first_slot(p, v, slot_count, with_pairs);
        uint32_t entry = find_string(slots, p << 8 | v, slot_count, slot);
        while (entry != 0) {
            p = entry & STRING_CODE_MASK;
            if (i == end)
                break;
            v = pixels[i++];
            slot = string_first_slot(p, v, slot_count, with_pairs);
            entry = find_string(slots, p << 8 | v, slot_count, slot);
        }
        if (entry != 0)
            break; // the pixels end inside a string found
        // A new string: define it, send its prefix, start again from v.
        slots[slot] = (p << 8 | v) << STRING_CODE_BITS | r.next_code;
        send_prefix(enc, r, raw, p);
        p = v;
    }
    enc.s = r;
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
    while (i < count) {
        const uint32_t end = count - i > ENCODE_CHUNK_PIXELS ? i + ENCODE_CHUNK_PIXELS : count;
        if (enc.s.raw_held + MOST_CHUNK_BYTES > GIF_RAW_SIZE && frame_codes(enc, false) < 0)
            return ERR_FILE;
        if (enc.pair_codes)
            encode_pixels_in(enc, pixels, i, end, p, LZW_FAR_SLOTS, true);
        else if (enc.slot_count == LZW_STRING_SLOTS)
            encode_pixels_in(enc, pixels, i, end, p, LZW_STRING_SLOTS, false);
        else
            encode_pixels_in(enc, pixels, i, end, p, enc.slot_count, false);
        i = end;
    }
    prefix = uint16_t(p);
    return 0;
}

int16_t lzw_finish(LzwEncoder& enc, bool have_prefix, uint16_t prefix)
{
    if (have_prefix) {
        if (lzw_emit(enc, prefix) < 0)
            return ERR_FILE;
        // The decoder defines a string on this code too: when it is the one that widens the
        // codes, the end code is already wider.
        if (enc.s.next_code == enc.s.widening_code && enc.s.code_width < LZW_MAX_WIDTH)
            ++enc.s.code_width;
    }
    if (lzw_emit(enc, enc.end_code) < 0)
        return ERR_FILE;
    // The zero code pushes the end code's last bits out; its own bits that are left over are
    // dropped. When it did not fill a byte, the end code's bits go out as one more byte.
    const uint32_t end_bits = enc.s.pending_bits;
    const uint32_t zero_width = enc.s.code_width;
    if (lzw_emit(enc, 0) < 0)
        return ERR_FILE;
    if (end_bits > 0 && end_bits + zero_width < 8)
        enc.writer->near_buffer[GIF_RAW_START + enc.s.raw_held++] = uint8_t(enc.s.accumulator);
    if (frame_codes(enc, true) < 0)
        return ERR_FILE;
    enc.writer->near_buffer[enc.framed_held++] = 0;
    enc.writer->near_buffer[enc.framed_held++] = GIF_TRAILER;
    return write_framed(enc);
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

// The screen descriptor, the colour table and the image descriptor, put into the framed area
// ahead of the first sub-block, so that they reach the file in the same DOS write.
static void put_gif_headers(LzwEncoder& enc, uint16_t j, uint16_t code_size, bool interlaced)
{
    const uint16_t width = picture.fit_width;
    const uint16_t height = picture_line_count();
    uint8_t* const screen = enc.writer->near_buffer + enc.framed_held;
    const uint8_t signature[] = {'G', 'I', 'F', '8', '7', 'a'};
    memcpy(screen, signature, sizeof signature);
    put_word(screen + 6, width);
    put_word(screen + 8, height);
    screen[10] = uint8_t(0x8F + j); // global table, colour resolution 1, table size j - 1
    screen[11] = 0;
    screen[12] = 0;

    // In a 16-colour mode the colours are the EGA palette's; the picture's palette is left as
    // it is, since a mode that shows its colours through the DAC still needs it.
    uint8_t* const colours = screen + SCREEN_DESCRIPTOR_SIZE;
    memcpy(colours, picture.palette, PALETTE_BYTES);
    if (!picture.mode_256)
        ega_to_rgb(colours);
    const uint32_t table_bytes = 3u << j;

    uint8_t* const image = colours + table_bytes;
    image[0] = ',';
    put_word(image + 1, 0);
    put_word(image + 3, 0);
    put_word(image + 5, width);
    put_word(image + 7, height);
    image[9] = uint8_t((j - 1) | (interlaced ? GIF_INTERLACED : 0));
    image[10] = uint8_t(code_size);
    enc.framed_held =
        uint16_t(enc.framed_held + SCREEN_DESCRIPTOR_SIZE + table_bytes + IMAGE_DESCRIPTOR_SIZE);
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
    uint8_t* const line = buffers.line;
    LzwEncoder enc;
    if (buffers.far_tables)
        lzw_start_far(enc, state, *buffers.far_tables, code_size);
    else
        lzw_start_in_slots(enc, state, buffers.slots, buffers.slot_count, code_size);
    put_gif_headers(enc, j, code_size, interlaced);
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
