#include "loader/lzw_decode.h"

#include <cstring>

#include "base/picture_state.h"
#include "loader/gif_reader.h"
#include "loader/row_output.h"
#include "platform/pc.h"

uint16_t bank_limit = 8;

namespace {

constexpr uint8_t MIN_CODE_SIZE = 2;
constexpr uint8_t MAX_CODE_SIZE = 9;
constexpr uint8_t MAX_CODE_WIDTH = 12;
constexpr uint16_t TABLE_SIZE = 4096;
constexpr uint16_t STRING_STACK_SIZE = 4096;
constexpr uint16_t BAD_CODE_FLAG = 0x8000;
constexpr uint16_t SEGMENT_STEP = 0x1000; // the next 64 KB of far memory
constexpr uint32_t WINDOW_BYTES = 0x10000;

// Code bytes joined from the image's data sub-blocks, so that a code is taken with one wide
// load. A refill keeps the bytes not yet taken and appends whole sub-blocks while they fit;
// zero bytes follow the data so that a wide load never reads what was not joined.
constexpr uint32_t CODE_BUFFER_SIZE = 4096;
constexpr uint32_t LOAD_PADDING = 8;

struct CodeReader {
    uint8_t bytes[CODE_BUFFER_SIZE + LOAD_PADDING];
    uint32_t bits = 0;       // bits held: eight per byte joined
    uint32_t bit = 0;        // next bit to take
    bool data_ended = false; // the zero count after the last sub-block has been read
};

// The string table. Each string is kept as a chain of 4-byte pieces, so that it is written
// forwards, a piece per step, with its length known before the first byte goes out. An entry
// is one 64-bit word: the string's last piece (its bytes from the last multiple of four on,
// 1 to 4 of them, zero beyond), its length, the code of the string made of the pieces before
// it, every one of them full, and its first byte. A new entry is its prefix's string with one
// byte more, so it takes over the prefix's last piece or, when that is full, starts a piece of
// its own. Entries this small keep the table in the processor's first-level cache. The clear
// and end codes have entries of length 0, so that one test sends them off the common path.
constexpr uint32_t PIECE = 4;
constexpr int LENGTH_SHIFT = 32;
constexpr int BEFORE_SHIFT = 44;
constexpr int FIRST_SHIFT = 56;
constexpr uint32_t FIELD_MASK = 0xFFF;   // length and before: 12 bits each
constexpr uint32_t NO_CODE = FIELD_MASK; // a string of 4095 bytes never has a successor
constexpr uint64_t ONE_BYTE_MORE = uint64_t(1) << LENGTH_SHIFT;
constexpr uint32_t TABLE_SLOTS = TABLE_SIZE + 1; // the last takes what a full table drops

inline uint64_t make_entry(uint32_t piece, uint32_t length, uint32_t before, uint8_t first)
{
    return piece | uint64_t(length) << LENGTH_SHIFT | uint64_t(before) << BEFORE_SHIFT |
           uint64_t(first) << FIRST_SHIFT;
}
inline uint32_t entry_length(uint64_t entry)
{
    return uint32_t(entry >> LENGTH_SHIFT) & FIELD_MASK;
}
inline uint32_t entry_before(uint64_t entry)
{
    return uint32_t(entry >> BEFORE_SHIFT) & FIELD_MASK;
}
inline uint8_t entry_first(uint64_t entry)
{
    return uint8_t(entry >> FIRST_SHIFT);
}

// Beside each entry, in a picture of up to 16 colours, whose strings run longer, the string's
// first eight bytes (zero beyond its end): a string of up to eight bytes goes out with one
// store. A picture of more colours, whose strings are mostly short, goes with the pieces alone,
// which keeps its table half the size and its new entries one store each.
constexpr uint32_t HEAD = 8;
constexpr uint32_t MOST_HEAD_CODE_SIZE = 4;

struct StringTable {
    uint64_t entries[TABLE_SLOTS];
};

// The heads stay out of the decoder's frame, which with them would not fit in the web build's
// stack of 64 KB. One image is decoded at a time.
uint64_t string_heads[TABLE_SLOTS];

// The head of the string whose head and length are given, and one byte more.
inline uint64_t longer_head(uint64_t head, uint32_t length, uint8_t byte)
{
    return length < HEAD ? head | uint64_t(byte) << (8 * length) : head;
}

// Rows are assembled in one of two buffers while the other keeps the last complete row: a
// row cut short by the end of the data shows the last row's pixels in its undecoded tail. A
// string is written straight into the row when it ends inside it; the piece it ends with may
// reach up to 7 bytes past its end, which the row's slack takes.
constexpr uint32_t ROW_PIXELS = 4096;
constexpr uint32_t ROW_BUFFER_SIZE = ROW_PIXELS + PIECE;

struct RowBuffers {
    uint8_t lines[2][ROW_BUFFER_SIZE];
    uint8_t* row = lines[0];  // the row being assembled
    uint8_t* last = lines[1]; // the last complete row
    uint32_t column = 0;      // pixels of the row so far
    uint32_t direct_end = 0;  // the image width when strings go straight into the row, else 0
    uint32_t image_width = 0;
    uint32_t kept = 0; // pixels of a row that are stored: the written width at most
    uint8_t spelled[STRING_STACK_SIZE + PIECE]; // a string that crosses the row's end
};

// Makes at least `width` bits available, joining the next sub-blocks. False at the end of the
// image's data: a zero count, or the end of the file.
bool fill_code_bytes(CodeReader& in, uint32_t width)
{
    uint32_t kept_from = in.bit >> 3;
    uint32_t length = in.bits / 8 - kept_from;
    memmove(in.bytes, in.bytes + kept_from, length);
    in.bit &= 7;
    bool enough = true;
    while (length * 8 < in.bit + width) {
        if (in.data_ended || input_exhausted) {
            enough = false; // what is held stays, for the last codes that fit in it
            break;
        }
        length +=
            join_sub_blocks(in.bytes + length, uint16_t(CODE_BUFFER_SIZE - length), &in.data_ended);
    }
    in.bits = length * 8;
    memset(in.bytes + length, 0, LOAD_PADDING);
    return enough;
}

// The bytes after the end code belong to the image up to its zero count; a block search
// must not take them for blocks.
void skip_rest_of_data(CodeReader& in)
{
    while (!in.data_ended && !input_exhausted)
        join_sub_blocks(in.bytes, CODE_BUFFER_SIZE, &in.data_ended);
}

// Sets up the roots: each stands for its display colour, mapped once here. The roots of a 9-bit
// code size beyond the 256 GIF colours are drawn in colour 0's place.
void set_up_roots(StringTable& table, uint32_t clear, bool with_heads)
{
    memset(table.entries, 0, sizeof table.entries); // a code past the next free one reads 0
    if (with_heads)
        memset(string_heads, 0, sizeof string_heads);
    for (uint32_t root = 0; root < clear; ++root) {
        uint8_t colour = picture.pixel_map[root < 256 ? root : 0];
        table.entries[root] = make_entry(colour, 1, NO_CODE, colour);
        string_heads[root] = colour;
    }
    table.entries[clear] = 0;
    table.entries[clear + 1] = 0;
}

// Writes a string forwards from `to`, the pieces from its last to its first; up to 3 bytes
// past its end are overwritten.
inline void spell_string(const StringTable& table, uint32_t code, uint8_t* to)
{
    uint64_t entry = table.entries[code];
    for (;;) {
        uint32_t piece = uint32_t(entry);
        memcpy(to + ((entry_length(entry) - 1u) & ~(PIECE - 1)), &piece, PIECE);
        uint32_t before = entry_before(entry);
        if (before == NO_CODE)
            return;
        entry = table.entries[before];
    }
}

inline void finish_row(RowOutput& out, RowBuffers& rows)
{
    write_row(out, rows.row);
    uint8_t* done = rows.row;
    rows.row = rows.last;
    rows.last = done;
    rows.column = 0;
}

// A string that runs past the row's end, or a row too wide to take strings directly: spelled
// apart, then copied into the rows it spans; pixels past the stored width are only counted.
void put_string_across(RowOutput& out, RowBuffers& rows, const StringTable& table, uint32_t code)
{
    if (rows.image_width == 0)
        return;
    spell_string(table, code, rows.spelled);
    uint32_t length = entry_length(table.entries[code]);
    const uint8_t* from = rows.spelled;
    while (length != 0) {
        uint32_t room = rows.image_width - rows.column;
        uint32_t take = length < room ? length : room;
        if (rows.column < rows.kept) {
            uint32_t store = rows.kept - rows.column < take ? rows.kept - rows.column : take;
            memcpy(rows.row + rows.column, from, store);
        }
        rows.column += take;
        from += take;
        length -= take;
        if (rows.column == rows.image_width)
            finish_row(out, rows);
    }
}

inline void put_string(RowOutput& out, RowBuffers& rows, const StringTable& table, uint32_t code)
{
    uint32_t end = rows.column + entry_length(table.entries[code]);
    if (end > rows.direct_end) {
        put_string_across(out, rows, table, code);
        return;
    }
    spell_string(table, code, rows.row + rows.column);
    rows.column = end;
    if (end == rows.direct_end)
        finish_row(out, rows);
}

// A row that the data leaves unfinished is written as it stands: its undecoded tail shows the
// last complete row's pixels.
void write_partial_row(RowOutput& out, RowBuffers& rows)
{
    if (rows.column < rows.kept)
        memcpy(rows.row + rows.column, rows.last + rows.column, rows.kept - rows.column);
    write_row(out, rows.row);
}

// The bit position in an entry's last piece where a byte added to its string goes; 0 when the
// piece is full and the longer string starts a piece of its own.
inline uint32_t next_byte_shift(uint64_t entry)
{
    return (entry_length(entry) & (PIECE - 1)) * 8;
}

// The entry of the string `prev` (its entry given) and one byte more, `shift` its
// next_byte_shift.
inline uint64_t longer_entry(uint64_t from, uint32_t prev, uint8_t byte, uint32_t shift)
{
    if (__builtin_expect(shift != 0, 1))
        return from + ONE_BYTE_MORE + (uint64_t(byte) << shift);
    uint64_t fresh =
        ((from & ~uint64_t(0xFFFFFFFF)) + ONE_BYTE_MORE) & ~(uint64_t(FIELD_MASK) << BEFORE_SHIFT);
    return fresh | byte | uint64_t(prev) << BEFORE_SHIFT;
}

inline uint64_t longer_entry(uint64_t from, uint32_t prev, uint8_t byte)
{
    return longer_entry(from, prev, byte, next_byte_shift(from));
}

// Everything one image's decoding keeps besides the output.
struct Decoder {
    CodeReader in;
    RowBuffers rows;
    StringTable table;
    bool with_heads = false;
};

// Where the code loop stands. The loop keeps these in locals, which the compiler can hold in
// registers; they are written here before a less common code is handed to a function of its
// own and read back after it.
struct LoopState {
    uint32_t bit = 0;       // next bit of the joined code bytes
    int32_t bit_limit = 0;  // past this bit a code may need more bytes
    uint32_t width = 0;     // the code width
    uint32_t mask = 0;      // its low bits
    uint32_t grow_at = 0;   // the next free code at which the width or the table changes
    uint32_t next_free = 0; // 0 right after a clear code, and before the first code
    uint32_t prev = 0;      // the code before, and its entry
    uint64_t prev_entry = 0;
    uint64_t prev_head = 0;
    uint32_t column = 0; // pixels of the row so far
    uint8_t* row = nullptr;
    int16_t result = 0;
};

void start_width(LoopState& s, uint32_t code_size)
{
    s.width = code_size + 1;
    s.mask = (1u << s.width) - 1;
    s.grow_at = 1u << s.width;
}

// An entry has just been added at next_free - 1: the codes may widen, or a full table adds
// into its spare slot until the next clear code.
void entry_added(LoopState& s)
{
    if (s.next_free != s.grow_at)
        return;
    if (s.width < MAX_CODE_WIDTH) {
        ++s.width;
        s.mask = s.mask * 2 + 1;
        s.grow_at = s.width < MAX_CODE_WIDTH ? 1u << s.width : TABLE_SLOTS;
    } else {
        s.next_free = TABLE_SIZE;
    }
}

// Codes are taken in groups of four from one wide load: 57 bits or more of it are the data's,
// enough for four codes of the widest kind.
constexpr uint32_t GROUP_CODES = 4;
constexpr uint32_t GROUP_BITS = GROUP_CODES * MAX_CODE_WIDTH;

// Past bit_limit the joined bytes may hold less than a group.
void set_bit_limit(LoopState& s, const CodeReader& in)
{
    s.bit_limit = int32_t(in.bits) - int32_t(GROUP_BITS);
}

// Joins more sub-blocks so that a whole group of codes is held. False when the data ends
// before that.
[[gnu::noinline]] bool refill_group(Decoder& d, LoopState& s)
{
    d.in.bit = s.bit;
    bool more = fill_code_bytes(d.in, GROUP_BITS);
    s.bit = d.in.bit;
    set_bit_limit(s, d.in);
    return more;
}

// Joins more sub-blocks so that one whole code is held. False at the end of the data, which is
// dealt with here: at a zero count the partly built row is dropped, a file cut short shows it.
bool refill_code(Decoder& d, RowOutput& out, LoopState& s)
{
    d.in.bit = s.bit;
    bool more = fill_code_bytes(d.in, s.width);
    s.bit = d.in.bit;
    if (more)
        return true;
    d.rows.column = s.column;
    if (input_read_failed)
        s.result = LZW_READ_ERROR;
    else if (!d.in.data_ended && s.column != 0)
        write_partial_row(out, d.rows);
    return false;
}

// Every code the loop's common path does not take: a string that is long or reaches the row's
// end, the clear and end codes, the first code after a clear, the string being defined, and a
// code beyond it. False when the image's data is done with.
[[gnu::noinline]] bool take_other_code(Decoder& d, RowOutput& out, LoopState& s, uint32_t code,
                                       uint32_t code_size)
{
    StringTable& table = d.table;
    RowBuffers& rows = d.rows;
    const uint32_t clear = 1u << code_size;
    rows.column = s.column;
    uint64_t entry = table.entries[code];
    if (code < s.next_free && entry_length(entry) != 0) {
        put_string(out, rows, table, code);
        if (d.with_heads)
            string_heads[s.next_free] =
                longer_head(s.prev_head, entry_length(s.prev_entry), entry_first(entry));
        table.entries[s.next_free++] = longer_entry(s.prev_entry, s.prev, entry_first(entry));
        entry_added(s);
    } else if (code == clear) {
        start_width(s, code_size);
        s.next_free = 0;
        return true;
    } else if (s.next_free == 0) {
        // After a clear code only a root may come; the end code is a bad code there too.
        if (code > clear) {
            s.result = int16_t(code | BAD_CODE_FLAG);
            return false;
        }
        put_string(out, rows, table, code);
        s.next_free = clear + 2;
    } else if (code == clear + 1) {
        if (rows.column != 0)
            write_partial_row(out, rows);
        skip_rest_of_data(d.in);
        return false;
    } else if (code > s.next_free) { // only the string being defined may be named
        s.result = int16_t(code | BAD_CODE_FLAG);
        return false;
    } else {
        // The string being defined: the previous string and its own first byte.
        if (d.with_heads)
            string_heads[s.next_free] =
                longer_head(s.prev_head, entry_length(s.prev_entry), entry_first(s.prev_entry));
        table.entries[s.next_free++] =
            longer_entry(s.prev_entry, s.prev, entry_first(s.prev_entry));
        entry_added(s);
        put_string(out, rows, table, code);
    }
    s.column = rows.column;
    s.row = rows.row;
    s.prev = code;
    s.prev_entry = table.entries[code];
    if (d.with_heads)
        s.prev_head = string_heads[code];
    return true;
}

// The last codes of the data, fewer than a group: each is taken on its own, and the data may
// end before any of them.
[[gnu::noinline]] void decode_tail(Decoder& d, RowOutput& out, LoopState& s, uint32_t code_size)
{
    while (refill_code(d, out, s)) {
        uint64_t word;
        memcpy(&word, d.in.bytes + (s.bit >> 3), sizeof word);
        uint32_t code = uint32_t(word >> (s.bit & 7)) & s.mask;
        s.bit += s.width;
        if (!take_other_code(d, out, s, code, code_size))
            return;
    }
}

// A root is one byte long: a byte added to it goes at bit 8 of its piece.
constexpr uint32_t AFTER_ROOT_SHIFT = 8;

// The bits of a group's four codes, all `width` bits wide, that are set only in a code past the
// roots.
inline uint64_t above_roots_bits(uint32_t width, uint32_t code_size)
{
    const uint64_t above_roots = (uint64_t(1) << width) - (uint64_t(1) << code_size);
    uint64_t bits = 0;
    for (uint32_t k = 0; k < GROUP_CODES; ++k)
        bits |= above_roots << (k * width);
    return bits;
}

// The code loop is built twice, the second time for processors with the shifts of BMI2, which
// take any register for their count, and picked when the program loads. A build with
// LUMO_DECODER_CLONES off has only the first, which processors without BMI2 run, so that the
// tests can run it on any machine. gcc would pack the loop's copies of the state into vector
// registers: that is turned off for it.
#if defined(LUMO_BASELINE_DECODER)
#define DECODER_CLONES
#else
#define DECODER_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#endif
#if defined(__clang__)
#define DECODER_LOOP DECODER_CLONES
#else
#define DECODER_LOOP [[gnu::optimize("no-tree-slp-vectorize")]] DECODER_CLONES
#endif

// The loop's working copy of its state. Its fields' addresses are never taken once the phases
// are inlined, so that a store into the row or the table leaves them standing in registers.
// `at` is where the row's next pixel goes; below at_short_end a short string's store (a piece
// or a head) stays inside the row.
struct Registers {
    uint32_t bit, code_width, mask, grow_at, next_free, prev, prev_shift;
    int32_t bit_limit;
    uint64_t prev_entry, prev_head, not_all_roots;
    uint8_t *at, *at_short_end, *at_direct_end;
};

// The loop's phases, inlined into each of its builds; SHORT is the longest string that goes out
// with one store: PIECE, or HEAD where the table keeps heads.
#define PHASE template <uint32_t SHORT> [[gnu::always_inline]] inline

PHASE void load_registers(Registers& r, const LoopState& s, const RowBuffers& rows,
                          uint32_t code_size)
{
    const uint32_t short_end = rows.direct_end > SHORT ? rows.direct_end - SHORT : 0;
    r.bit = s.bit;
    r.bit_limit = s.bit_limit;
    r.code_width = s.width;
    r.mask = s.mask;
    r.grow_at = s.grow_at;
    r.next_free = s.next_free;
    r.at = s.row + s.column;
    r.at_short_end = s.row + short_end;
    r.at_direct_end = s.row + rows.direct_end;
    r.prev = s.prev;
    r.prev_entry = s.prev_entry;
    r.prev_head = s.prev_head;
    r.prev_shift = next_byte_shift(s.prev_entry);
    r.not_all_roots = above_roots_bits(r.code_width, code_size);
}

[[gnu::always_inline]] inline void store_registers(const Registers& r, LoopState& s)
{
    s.bit = r.bit;
    s.bit_limit = r.bit_limit;
    s.width = r.code_width;
    s.mask = r.mask;
    s.grow_at = r.grow_at;
    s.next_free = r.next_free;
    s.column = uint32_t(r.at - s.row);
    s.prev = r.prev;
    s.prev_entry = r.prev_entry;
    s.prev_head = r.prev_head;
}

// A roomy group has room for four short strings before the row's last short store, and adds
// its entries below grow_at, so neither is tested for each code.
PHASE bool roomy(const Registers& r)
{
    return r.at_short_end - r.at >= ptrdiff_t(GROUP_CODES * SHORT) &&
           r.next_free + GROUP_CODES < r.grow_at;
}

// Four roots, as in a picture of noise: a byte each, one piece for the four, and entries of
// two bytes after the first. Right after a clear code (next_free 0) the first root goes the
// general way, which adds no entry for it.
[[gnu::always_inline]] inline bool four_roots(const Registers& r, uint64_t codes)
{
    return (codes & r.not_all_roots) == 0 && r.next_free != 0;
}

PHASE void take_four_roots(Registers& r, StringTable& table, uint64_t codes)
{
    uint64_t* const entries = table.entries;
    uint64_t root[GROUP_CODES];
    uint32_t piece = 0;
    for (uint32_t k = 0; k < GROUP_CODES; ++k) {
        root[k] = entries[uint32_t(codes >> (k * r.code_width)) & r.mask];
        piece |= uint32_t(uint8_t(root[k])) << (8 * k);
    }
    memcpy(r.at, &piece, PIECE);
    r.at += GROUP_CODES;
    if constexpr (SHORT == HEAD) {
        string_heads[r.next_free] =
            longer_head(r.prev_head, entry_length(r.prev_entry), entry_first(root[0]));
        for (uint32_t k = 1; k < GROUP_CODES; ++k)
            string_heads[r.next_free + k] =
                entry_first(root[k - 1]) | uint64_t(entry_first(root[k])) << AFTER_ROOT_SHIFT;
        r.prev_head = entry_first(root[GROUP_CODES - 1]);
    }
    entries[r.next_free] = longer_entry(r.prev_entry, r.prev, entry_first(root[0]), r.prev_shift);
    for (uint32_t k = 1; k < GROUP_CODES; ++k)
        entries[r.next_free + k] =
            root[k - 1] + ONE_BYTE_MORE + (uint64_t(entry_first(root[k])) << AFTER_ROOT_SHIFT);
    r.next_free += GROUP_CODES;
    r.prev = uint32_t(codes >> ((GROUP_CODES - 1) * r.code_width)) & r.mask;
    r.prev_entry = root[GROUP_CODES - 1];
    r.prev_shift = AFTER_ROOT_SHIFT;
    r.bit += GROUP_CODES * r.code_width;
}

// The entry after `code`'s string, which is the string before it and its first byte, and the
// string taken as the one before the next.
PHASE void add_entry_after(Registers& r, StringTable& table, uint32_t code, uint64_t entry,
                           uint64_t head, uint32_t length)
{
    if constexpr (SHORT == HEAD) {
        string_heads[r.next_free] =
            longer_head(r.prev_head, entry_length(r.prev_entry), entry_first(entry));
        r.prev_head = head;
    }
    table.entries[r.next_free++] =
        longer_entry(r.prev_entry, r.prev, entry_first(entry), r.prev_shift);
    r.prev = code;
    r.prev_entry = entry;
    r.prev_shift = (length & (PIECE - 1)) * 8;
}

// A string of one to SHORT bytes, already in the table, goes out with one store: its piece or
// its head.
PHASE void put_short_string(Registers& r, StringTable& table, uint32_t code, uint64_t entry,
                            uint32_t length)
{
    uint64_t head = 0;
    if constexpr (SHORT == HEAD) {
        head = string_heads[code];
        memcpy(r.at, &head, HEAD);
    } else {
        uint32_t piece = uint32_t(entry);
        memcpy(r.at, &piece, PIECE);
    }
    r.at += length;
    add_entry_after<SHORT>(r, table, code, entry, head, length);
}

// The roomy group's codes, short strings in the table each. The first code that is not ends
// the group untaken: false, and the next group, checked code by code, starts with it.
PHASE bool take_roomy_group(Registers& r, StringTable& table, uint64_t codes)
{
#pragma GCC unroll 4
    for (uint32_t k = 0; k < GROUP_CODES; ++k) {
        uint32_t code = uint32_t(codes) & r.mask;
        uint64_t entry = table.entries[code];
        uint32_t length = entry_length(entry);
        if (__builtin_expect(code >= r.next_free || length - 1 >= SHORT, 0))
            return false;
        codes >>= r.code_width;
        r.bit += r.code_width;
        put_short_string<SHORT>(r, table, code, entry, length);
    }
    return true;
}

// A group whose every code is checked: for the row's end, the width's growth and every code
// the common path does not take. False when the image's data is done with.
PHASE bool take_checked_group(Decoder& d, RowOutput& out, LoopState& state, Registers& r,
                              uint64_t codes, uint32_t code_size)
{
    StringTable& table = d.table;
#pragma GCC unroll 4
    for (uint32_t k = 0; k < GROUP_CODES; ++k) {
        uint32_t code = uint32_t(codes) & r.mask;
        codes >>= r.code_width;
        r.bit += r.code_width;

        uint64_t entry = table.entries[code];
        uint32_t length = entry_length(entry);
        bool common = false;
        if (__builtin_expect(code < r.next_free, 1)) {
            if (__builtin_expect(length - 1 < SHORT && r.at < r.at_short_end, 1)) {
                put_short_string<SHORT>(r, table, code, entry, length);
                common = true;
            } else if (length != 0 && r.at + length < r.at_direct_end) {
                spell_string(table, code, r.at);
                r.at += length;
                const uint64_t head = SHORT == HEAD ? string_heads[code] : 0;
                add_entry_after<SHORT>(r, table, code, entry, head, length);
                common = true;
            }
        }
        if (common) {
            if (__builtin_expect(r.next_free == r.grow_at, 0)) {
                store_registers(r, state);
                entry_added(state);
                load_registers<SHORT>(r, state, d.rows, code_size);
            }
            continue;
        }
        store_registers(r, state);
        bool going = take_other_code(d, out, state, code, code_size);
        load_registers<SHORT>(r, state, d.rows, code_size);
        if (!going)
            return false;
    }
    return true;
}

// Decodes the image's codes into rows; the result is lzw_decode's. Each group of four codes
// goes one of three ways: four roots, a roomy group, or a group checked code by code.
PHASE int16_t decode_codes(Decoder& d, RowOutput& out, uint32_t code_size, int16_t result)
{
    LoopState state;
    state.row = d.rows.row;
    state.result = result;
    start_width(state, code_size);
    set_bit_limit(state, d.in);
    Registers r;
    load_registers<SHORT>(r, state, d.rows, code_size);
    // A group checked code by code follows a roomy group cut short.
    bool check_next_group = false;
    for (;;) {
        if (__builtin_expect(int32_t(r.bit) > r.bit_limit, 0)) {
            store_registers(r, state);
            bool whole_group = refill_group(d, state);
            load_registers<SHORT>(r, state, d.rows, code_size);
            if (!whole_group) {
                decode_tail(d, out, state, code_size);
                break;
            }
        }
        // The group's codes, least significant bit first.
        uint64_t codes;
        memcpy(&codes, d.in.bytes + (r.bit >> 3), sizeof codes);
        codes >>= r.bit & 7;

        if (!check_next_group && roomy<SHORT>(r)) {
            if (four_roots(r, codes))
                take_four_roots<SHORT>(r, d.table, codes);
            else
                check_next_group = !take_roomy_group<SHORT>(r, d.table, codes);
            continue;
        }
        check_next_group = false;
        if (!take_checked_group<SHORT>(d, out, state, r, codes, code_size))
            break;
    }
    return state.result;
}

DECODER_LOOP int16_t decode_codes_in_pieces(Decoder& d, RowOutput& out, uint32_t code_size,
                                            int16_t result)
{
    return decode_codes<PIECE>(d, out, code_size, result);
}

DECODER_LOOP int16_t decode_codes_with_heads(Decoder& d, RowOutput& out, uint32_t code_size,
                                             int16_t result)
{
    return decode_codes<HEAD>(d, out, code_size, result);
}

} // namespace

int16_t lzw_decode(uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   bool double_size, uint16_t row_limit, bool to_memory, uint16_t start_bank,
                   uint16_t bit_mask, uint16_t stride)
{
    RowOutput out;
    set_up_output(out, segment, offset, width, skip, double_size, row_limit, to_memory, start_bank,
                  bit_mask, stride);
    int16_t result = int16_t(out.width);

    // A file that ends before the data leaves the image empty.
    if (input_exhausted) {
        finish_output(out);
        return input_read_failed ? LZW_READ_ERROR : result;
    }
    uint8_t code_size = uint8_t(get_byte());
    if (code_size < MIN_CODE_SIZE || code_size > MAX_CODE_SIZE) {
        finish_output(out);
        return int16_t(LZW_BAD_CODE_SIZE | code_size);
    }

    Decoder d;
    RowBuffers& rows = d.rows;
    d.with_heads = code_size <= MOST_HEAD_CODE_SIZE;
    set_up_roots(d.table, 1u << code_size, d.with_heads);
    rows.image_width = picture.image_width;
    rows.kept = out.width < rows.image_width ? out.width : rows.image_width;
    bool direct = rows.image_width <= ROW_PIXELS && out.width <= rows.image_width;
    rows.direct_end = direct ? rows.image_width : 0;
    memset(rows.lines, 0, sizeof rows.lines);

    result = d.with_heads ? decode_codes_with_heads(d, out, code_size, result)
                          : decode_codes_in_pieces(d, out, code_size, result);
    finish_output(out);
    return result;
}

void clear_far_buffer(uint16_t width, uint16_t height, uint16_t segment)
{
    uint32_t left = uint32_t(width) * height;
    while (left != 0) {
        uint32_t piece = left < WINDOW_BYTES ? left : WINDOW_BYTES;
        mem_fill(segment, 0, 0, piece);
        segment = uint16_t(segment + SEGMENT_STEP);
        left -= piece;
    }
}
