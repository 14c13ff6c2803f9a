// The GIF LZW decoder, built for speed: codes taken four at a time from one wide load, strings
// copied from where they were written before. Its plain twin is tests/support/reference_lzw.cpp,
// written to be read; tests/loader/lzw_reference_test.cpp decodes every stream of its table with
// both, in each kind of output, and wants the same rows and result from each.
#include "loader/lzw_decode.h"

#include <cstring>

#include "base/picture_state.h"
#include "loader/gif_input.h"
#include "loader/row_output.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t MIN_CODE_SIZE = 2;
constexpr uint8_t MAX_CODE_SIZE = 9;
constexpr uint8_t MAX_CODE_WIDTH = 12;
constexpr uint32_t TABLE_SIZE = 4096;
constexpr uint32_t TABLE_SLOTS = TABLE_SIZE + 1; // the last takes what a full table drops
constexpr uint32_t LONGEST_STRING = TABLE_SIZE;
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
    bool data_ended = false; // the zero count after the last sub-block has been read
};

// The decoded pixels go into one window, where the rows are assembled and from which they are
// written. Every string but a root is already in the window when its code is defined: it is
// the string of the code before and the first byte of the code after, which lie side by side
// there. So a string goes out as a copy of where it was written before, sixteen bytes at a
// time, whatever its length. The roots' colours lie at the window's front, one byte each, so
// that a root is copied like any other string.
//
// When the window fills, its last part slides to the front: the rows still being assembled and
// the most recent output. A string whose earlier place slid away is spelled from its entry's
// chain instead (the code of the string one byte shorter and its last byte), back to a string
// still in the window; it is then at its new place, and is copied from there.
constexpr uint32_t COPY = 16;            // bytes a copy moves at once; a short string is one copy
constexpr uint32_t ROOT_COLOURS = 512;   // the roots of a 9-bit code size
constexpr uint32_t STRINGS_START = 576;  // past the roots and the copy's reach beyond them
static_assert(STRINGS_START >= ROOT_COLOURS + COPY, "a root's copy stays before the strings");
constexpr uint32_t WINDOW_SIZE = 1u << 19;
constexpr uint32_t GROUP_CODES = 4;
// A group of codes writes at most this far past where it starts.
constexpr uint32_t GROUP_REACH = GROUP_CODES * (LONGEST_STRING + COPY);
constexpr uint32_t SLIDE_AT = WINDOW_SIZE - GROUP_REACH;
// Output this recent is kept when the window slides, so that strings stay copyable.
constexpr uint32_t KEPT_OUTPUT = 1u << 16;
// Two of the widest rows and a group's reach leave a slid window room for the next groups.
static_assert(STRINGS_START + 2 * 0xFFFF + GROUP_REACH < SLIDE_AT / 2, "the window holds rows");

// The window is kept out of the decoder's frame, which with it would not fit in the web build's
// stack of 64 KB. One image is decoded at a time.
alignas(64) uint8_t window[WINDOW_SIZE];

// An entry of the string table is one 64-bit word: where the string was written in the window
// and its length, the code of the string one byte shorter and the string's last byte. A string
// whose place has slid out of the window has length 0 and its length kept in the top bits,
// beside the chain it is spelled from. The clear and end codes have entries of 0, so that one
// test of the length sends them and the strings out of the window off the common path.
constexpr int LENGTH_SHIFT = 20;
constexpr int BEFORE_SHIFT = 32;
constexpr int LAST_SHIFT = 44;
constexpr int OUTSIDE_LENGTH_SHIFT = 52;
constexpr uint32_t PLACE_MASK = (1u << LENGTH_SHIFT) - 1;
constexpr uint32_t FIELD_MASK = 0xFFF; // lengths and codes: 12 bits each
constexpr uint32_t NO_CODE = FIELD_MASK;
constexpr uint64_t CHAIN_BITS = (uint64_t(FIELD_MASK) << BEFORE_SHIFT) | uint64_t(0xFF) << LAST_SHIFT;

static_assert(WINDOW_SIZE <= PLACE_MASK + 1, "a place in the window fits its field");

inline uint64_t make_entry(uint32_t place, uint32_t length, uint32_t before, uint8_t last)
{
    return place | uint64_t(length) << LENGTH_SHIFT | uint64_t(before) << BEFORE_SHIFT |
           uint64_t(last) << LAST_SHIFT;
}
inline uint32_t entry_place(uint64_t entry)
{
    return uint32_t(entry) & PLACE_MASK;
}
inline uint32_t entry_length(uint64_t entry)
{
    return uint32_t(entry >> LENGTH_SHIFT) & FIELD_MASK;
}
inline uint32_t entry_before(uint64_t entry)
{
    return uint32_t(entry >> BEFORE_SHIFT) & FIELD_MASK;
}
inline uint8_t entry_last(uint64_t entry)
{
    return uint8_t(entry >> LAST_SHIFT);
}
inline uint32_t outside_length(uint64_t entry)
{
    return uint32_t(entry >> OUTSIDE_LENGTH_SHIFT);
}

// The entry that the code after `code` completes, written at `place` with `length` bytes: the
// string and one byte more, all of it but that byte, which the next code's string gives.
inline uint64_t entry_after(uint32_t place, uint32_t length, uint32_t code)
{
    return make_entry(place, length + 1, code, 0);
}
inline uint64_t completed(uint64_t after, uint8_t last)
{
    return after | uint64_t(last) << LAST_SHIFT;
}

struct StringTable {
    uint64_t entries[TABLE_SLOTS];
};

// Sixteen bytes from `from` to `to`, read before any is written: `from` may reach past the
// bytes written so far, which the bytes after the string's end then hold until overwritten.
inline void copy_once(uint8_t* to, const uint8_t* from)
{
    uint8_t bytes[COPY];
    memcpy(bytes, from, COPY);
    memcpy(to, bytes, COPY);
}

// A string written earlier, copied forwards: every byte of it lies before `to`, so no copy
// reads what an earlier one of the same string wrote.
inline void copy_string(uint8_t* to, const uint8_t* from, uint32_t length)
{
    for (uint32_t done = 0; done < length; done += COPY)
        copy_once(to + done, from + done);
}

// Four lanes of 64 bits: the four codes of a group side by side, and their entries.
using Lanes = uint64_t __attribute__((vector_size(32)));

// Where the decoding stands: the bit cursor in the joined code bytes, the table's growth and the
// place in the window. The code loop works on a copy of it in a local, whose fields the compiler
// holds in registers; the copy is written back before a less common code is handed to a function
// of its own, which works on the decoder's, and taken again after it.
struct LoopState {
    uint32_t bit = 0;        // next bit of the joined code bytes
    uint32_t code_width = 0; // bits of a code
    uint32_t mask = 0;       // its low bits set
    uint32_t grow_at = 0;    // the next free code at which the width or the table changes
    uint32_t next_free = 0;  // 0 right after a clear code, and before the first code
    uint32_t at = 0;         // where the next pixel goes in the window
    uint32_t stop = 0;       // at or past it, rows are finished or the window slides
    int32_t bit_limit = 0;   // past this bit a code may need more bytes
    uint64_t after = 0;      // the entry the next code completes: entry_after the code before
};

// The rows in the window. A row cut short by the end of the data shows the last row's pixels in
// its undecoded tail.
constexpr uint32_t NO_ROW = 0;

struct WindowRows {
    uint32_t start = STRINGS_START; // the row being assembled
    uint32_t end = 0;               // where it is complete
    uint32_t last = NO_ROW;         // the last complete row
    uint32_t image_width = 0;
    uint32_t kept = 0;      // pixels of a row that are stored: the written width at most
    bool padded = false;    // the written width is wider than the image: zeros beyond it
    uint8_t line[LINE_BUFFER_SIZE]; // a row with its zeros, when padded
};

// Everything one image's decoding keeps besides the output.
struct Decoder {
    CodeReader in;
    StringTable table;
    WindowRows rows;
    LoopState s;
    Lanes root_shifts{}; // for the code width: where each of a group's four codes starts
    uint32_t code_size = 0;
    bool roots_are_colours = false; // every root's colour is the root
    int16_t result = 0;
};

// The joined code bytes' bits from `bit` on, least significant first: 57 of them or more.
inline uint64_t bits_from(const uint8_t* bytes, uint32_t bit)
{
    uint64_t word;
    memcpy(&word, bytes + (bit >> 3), sizeof word);
    return word >> (bit & 7);
}

// Makes at least `width` bits from `bit` on available, joining the next sub-blocks; the bytes
// not yet taken move to the front, and `bit` with them. False at the end of the image's data: a
// zero count, or the end of the file.
bool fill_code_bytes(CodeReader& in, uint32_t& bit, uint32_t width)
{
    uint32_t kept_from = bit >> 3;
    uint32_t length = in.bits / 8 - kept_from;
    memmove(in.bytes, in.bytes + kept_from, length);
    bit &= 7;
    bool enough = true;
    while (length * 8 < bit + width) {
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

// Sets up the roots: each stands for its display colour, mapped once here, or for its colour
// index where the rows keep indexes. The roots of a 9-bit code size beyond the 256 GIF colours
// are drawn in colour 0's place.
void set_up_roots(Decoder& d, uint32_t clear, bool indexes)
{
    StringTable& table = d.table;
    d.roots_are_colours = true;
    memset(table.entries, 0, sizeof table.entries); // a code past the next free one reads 0
    memset(window, 0, STRINGS_START);
    for (uint32_t root = 0; root < clear; ++root) {
        uint8_t index = uint8_t(root < 256 ? root : 0);
        uint8_t colour = indexes ? index : picture.pixel_map[index];
        window[root] = colour;
        d.roots_are_colours = d.roots_are_colours && colour == root;
        table.entries[root] = make_entry(root, 1, NO_CODE, colour);
    }
}

// The code width and what follows from it: its mask and the shifts that bring each of a group's
// codes to the bottom of its lane.
void set_code_width(Decoder& d, uint32_t code_width)
{
    d.s.code_width = code_width;
    d.s.mask = (1u << code_width) - 1;
    d.root_shifts = Lanes{0, 1, 2, 3} * code_width;
}

void start_width(Decoder& d)
{
    set_code_width(d, d.code_size + 1);
    d.s.grow_at = 1u << d.s.code_width;
}

// An entry has just been added at next_free - 1: the codes may widen, or a full table adds
// into its spare slot until the next clear code.
void entry_added(Decoder& d)
{
    LoopState& s = d.s;
    if (s.next_free != s.grow_at)
        return;
    if (s.code_width < MAX_CODE_WIDTH) {
        set_code_width(d, s.code_width + 1);
        s.grow_at = s.code_width < MAX_CODE_WIDTH ? 1u << s.code_width : TABLE_SLOTS;
    } else {
        s.next_free = TABLE_SIZE;
    }
}

void set_stop(Decoder& d)
{
    d.s.stop = d.rows.end < SLIDE_AT ? d.rows.end : SLIDE_AT;
}

void write_window_row(Decoder& d, RowOutput& out, uint32_t start)
{
    WindowRows& rows = d.rows;
    if (!rows.padded) {
        write_row(out, window + start);
        return;
    }
    memcpy(rows.line, window + start, rows.image_width);
    write_row(out, rows.line);
}

// Writes the rows that are complete.
void finish_rows(Decoder& d, RowOutput& out)
{
    WindowRows& rows = d.rows;
    while (d.s.at >= rows.end) {
        write_window_row(d, out, rows.start);
        rows.last = rows.start;
        rows.start = rows.end;
        rows.end += rows.image_width;
    }
}

// The window's last part goes to the front: the last complete row and the one being assembled,
// and the most recent output. Entries whose strings lie before it now have them outside.
void slide_window(Decoder& d)
{
    LoopState& s = d.s;
    WindowRows& rows = d.rows;
    const bool with_rows = rows.image_width != 0;
    uint32_t keep_from = s.at - KEPT_OUTPUT;
    uint32_t first_row = rows.last != NO_ROW ? rows.last : rows.start;
    if (with_rows && first_row < keep_from)
        keep_from = first_row;
    const uint32_t shift = keep_from - STRINGS_START;
    memmove(window + STRINGS_START, window + keep_from, s.at - keep_from);
    for (uint64_t& entry : d.table.entries) {
        const uint32_t place = entry_place(entry);
        if (entry_length(entry) == 0 || place < STRINGS_START)
            continue; // clear and end, outside already, or a root
        if (place < keep_from)
            entry = (entry & CHAIN_BITS) | uint64_t(entry_length(entry)) << OUTSIDE_LENGTH_SHIFT;
        else
            entry -= shift;
    }
    s.at -= shift;
    s.after -= shift; // the code before was just written, after keep_from
    if (!with_rows)
        return;
    rows.start -= shift;
    rows.end -= shift;
    if (rows.last != NO_ROW)
        rows.last -= shift;
}

// Rows that are complete are written; a window that holds too little room for a group slides.
[[gnu::noinline]] void make_room(Decoder& d, RowOutput& out)
{
    finish_rows(d, out);
    if (d.s.at >= SLIDE_AT)
        slide_window(d);
    set_stop(d);
}

// A row that the data leaves unfinished is written as it stands: its undecoded tail shows the
// last complete row's pixels, zeros before the first.
void write_partial_row(Decoder& d, RowOutput& out)
{
    WindowRows& rows = d.rows;
    finish_rows(d, out);
    uint32_t column = d.s.at - rows.start;
    if (rows.image_width == 0 || column == 0)
        return;
    if (column < rows.kept) {
        uint8_t* tail = window + rows.start + column;
        if (rows.last != NO_ROW)
            memcpy(tail, window + rows.last + column, rows.kept - column);
        else
            memset(tail, 0, rows.kept - column);
    }
    write_window_row(d, out, rows.start);
}

// A string whose place slid out of the window, spelled at `to`: its last bytes from the chain,
// back to the first string of it that is still in the window, which is copied. The entry then
// names the string's new place.
void put_outside_string(Decoder& d, uint32_t code, uint32_t to)
{
    uint64_t* const entries = d.table.entries;
    const uint32_t length = outside_length(entries[code]);
    uint8_t tail[LONGEST_STRING];
    uint32_t inside = length;
    uint64_t entry = entries[code];
    while (entry_length(entry) == 0 && inside != 0) {
        tail[--inside] = entry_last(entry);
        entry = entries[entry_before(entry)];
    }
    copy_string(window + to, window + entry_place(entry), inside);
    memcpy(window + to + inside, tail + inside, length - inside);
    entries[code] = (entries[code] & CHAIN_BITS) | make_entry(to, length, 0, 0);
}

// Every code the loop's common path does not take: a string outside the window, the clear and
// end codes, the first code after a clear, the string being defined, and a code beyond it.
// False when the image's data is done with.
bool take_code(Decoder& d, RowOutput& out, uint32_t code)
{
    LoopState& s = d.s;
    uint64_t* const entries = d.table.entries;
    const uint32_t clear = 1u << d.code_size;
    uint64_t entry = entries[code];
    uint32_t length;
    if (code < s.next_free && (entry_length(entry) != 0 || outside_length(entry) != 0)) {
        length = entry_length(entry);
        if (length == 0) {
            length = outside_length(entry);
            put_outside_string(d, code, s.at);
        } else {
            copy_string(window + s.at, window + entry_place(entry), length);
        }
        entries[s.next_free++] = completed(s.after, window[s.at]);
        entry_added(d);
    } else if (code == clear) {
        start_width(d);
        s.next_free = 0;
        return true;
    } else if (s.next_free == 0) {
        // After a clear code only a root may come; the end code is a bad code there too.
        if (code > clear) {
            d.result = int16_t(code | BAD_CODE_FLAG);
            return false;
        }
        length = 1;
        window[s.at] = window[entry_place(entry)];
        s.next_free = clear + 2;
    } else if (code == clear + 1) {
        write_partial_row(d, out);
        skip_rest_of_data(d.in);
        return false;
    } else if (code > s.next_free) { // only the string being defined may be named
        d.result = int16_t(code | BAD_CODE_FLAG);
        return false;
    } else {
        // The string being defined: the string before and its own first byte, which is where
        // this one begins.
        const uint32_t before = entry_place(s.after);
        length = entry_length(s.after);
        entries[s.next_free++] = completed(s.after, window[before]);
        entry_added(d);
        copy_string(window + s.at, window + before, length - 1);
        window[s.at + length - 1] = window[before];
    }
    s.after = entry_after(s.at, length, code);
    s.at += length;
    return true;
}

// Codes are taken in groups of four from one wide load: 57 bits or more of it are the data's,
// enough for four codes of the widest kind.
constexpr uint32_t GROUP_BITS = GROUP_CODES * MAX_CODE_WIDTH;

// Past bit_limit the joined bytes may hold less than a group.
void set_bit_limit(LoopState& s, const CodeReader& in)
{
    s.bit_limit = int32_t(in.bits) - int32_t(GROUP_BITS);
}

// Joins more sub-blocks so that a whole group of codes is held. False when the data ends
// before that.
[[gnu::noinline]] bool refill_group(Decoder& d)
{
    bool more = fill_code_bytes(d.in, d.s.bit, GROUP_BITS);
    set_bit_limit(d.s, d.in);
    return more;
}

// Joins more sub-blocks so that one whole code is held. False at the end of the data, which is
// dealt with here: at a zero count the partly built row is dropped, a file cut short shows it.
bool refill_code(Decoder& d, RowOutput& out)
{
    bool more = fill_code_bytes(d.in, d.s.bit, d.s.code_width);
    if (more)
        return true;
    finish_rows(d, out);
    if (input_read_failed)
        d.result = LZW_READ_ERROR;
    else if (!d.in.data_ended)
        write_partial_row(d, out);
    return false;
}

// The next code, taken by take_code, which checks everything; the joined bytes hold it. False
// when the image's data is done with.
[[gnu::noinline]] bool take_one_code(Decoder& d, RowOutput& out)
{
    LoopState& s = d.s;
    uint32_t code = uint32_t(bits_from(d.in.bytes, s.bit)) & s.mask;
    s.bit += s.code_width;
    return take_code(d, out, code);
}

// The last codes of the data, fewer than a group: each is taken on its own, and the data may
// end before any of them.
[[gnu::noinline]] void decode_tail(Decoder& d, RowOutput& out)
{
    LoopState& s = d.s;
    while (refill_code(d, out)) {
        if (s.at >= s.stop)
            make_room(d, out);
        uint32_t code = uint32_t(bits_from(d.in.bytes, s.bit)) & s.mask;
        s.bit += s.code_width;
        if (!take_code(d, out, code)) {
            finish_rows(d, out);
            return;
        }
    }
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

// A group that adds its four entries below grow_at, none of them right after a clear code, so
// that neither is tested for each code.
[[gnu::always_inline]] inline bool plain_group(const LoopState& r)
{
    return r.next_free - 1 < r.grow_at - 1 - GROUP_CODES;
}

// Four roots, as in a picture of noise: a byte each, one store for the four, and entries of two
// bytes after the first.
[[gnu::always_inline]] inline bool four_roots(uint64_t codes, uint64_t not_all_roots)
{
    return (codes & not_all_roots) == 0;
}

// A run of groups of four roots, kept in lanes from one group to the next: each root's place
// with the length of a string of two bytes, and the last group's entries_after, whose fourth
// lane is the entry the next code completes.
struct RootRun {
    Lanes places;
    Lanes afters;
};

// ROOTS_ARE_COLOURS: each root's colour is the root itself, as when a picture's colours go to
// the DAC unmapped; the colours are then the codes' low bytes, not looked up.
template <bool ROOTS_ARE_COLOURS>
[[gnu::always_inline]] inline void take_four_roots(LoopState& r, RootRun& run, uint64_t* entries,
                                                   uint64_t codes, const Lanes& root_shifts)
{
    const Lanes roots = (Lanes{} + codes) >> root_shifts & r.mask;
    Lanes lasts;
    if (ROOTS_ARE_COLOURS) {
        using LaneBytes = uint8_t __attribute__((vector_size(32)));
        const LaneBytes bytes = LaneBytes(roots);
        const auto colours = __builtin_shufflevector(bytes, bytes, 0, 8, 16, 24);
        memcpy(window + r.at, &colours, GROUP_CODES);
        lasts = roots << LAST_SHIFT;
    } else {
        uint32_t colours = 0; // built in a register: bytes put together in memory would be read
                              // back before the processor could pass them on
        for (uint32_t k = 0; k < GROUP_CODES; ++k)
            colours |= uint32_t(window[uint32_t(codes >> (k * r.code_width)) & r.mask]) << (8 * k);
        memcpy(window + r.at, &colours, GROUP_CODES);
        lasts = ((Lanes{} + colours)
                 << Lanes{LAST_SHIFT, LAST_SHIFT - 8, LAST_SHIFT - 16, LAST_SHIFT - 24}) &
                uint64_t(0xFF) << LAST_SHIFT;
    }
    // The entries the group adds are the one the code before left and the first three of its
    // roots' entries_after, each completed by the next root's colour. The fourth is left for
    // the next code.
    const Lanes afters = run.places | roots << BEFORE_SHIFT;
    const Lanes added = __builtin_shufflevector(afters, run.afters, 7, 0, 1, 2) | lasts;
    memcpy(entries + r.next_free, &added, sizeof added);
    run.afters = afters;
    run.places += GROUP_CODES;
    r.next_free += GROUP_CODES;
    r.at += GROUP_CODES;
    r.bit += GROUP_CODES * r.code_width;
}

inline uint32_t least(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// Groups of four roots come in runs. After the group the loop has checked, those that follow
// are taken one after another without the loop's look at the joined bits, the row's end and the
// table's width: as many as these leave room for, counted once, when a second group of roots
// comes. A group takes at most 64 bits, writes four bytes and adds four entries.
template <bool ROOTS_ARE_COLOURS>
[[gnu::always_inline]] inline void
take_four_root_groups(LoopState& r, uint64_t* entries, const uint8_t* code_bytes, uint64_t codes,
                      const Lanes& root_shifts, uint64_t not_all_roots)
{
    RootRun run{(Lanes{} + (r.at | uint64_t(2) << LENGTH_SHIFT)) + Lanes{0, 1, 2, 3},
                Lanes{} + r.after};
    take_four_roots<ROOTS_ARE_COLOURS>(r, run, entries, codes, root_shifts);
    codes = bits_from(code_bytes, r.bit);
    if (four_roots(codes, not_all_roots)) {
        // The group before started at or before bit_limit, below stop and with room in the
        // table.
        uint32_t groups = least(uint32_t(r.bit_limit + 64 - int32_t(r.bit)) / 64,
                                least((r.stop - r.at + GROUP_CODES - 1) / GROUP_CODES,
                                      (r.grow_at - 1 - r.next_free) / GROUP_CODES));
        while (groups-- != 0) {
            take_four_roots<ROOTS_ARE_COLOURS>(r, run, entries, codes, root_shifts);
            codes = bits_from(code_bytes, r.bit);
            if (!four_roots(codes, not_all_roots))
                break;
        }
    }
    r.after = run.afters[GROUP_CODES - 1];
}

// A full table takes no entries until the next clear code: every code names a string, and
// what it would add goes nowhere a code reaches.
[[gnu::always_inline]] inline bool full_table(const LoopState& r)
{
    return r.next_free == TABLE_SIZE;
}

// The plain group's codes, each a string in the window; ADDING is false for a full table. The
// first code that is not stops the group untaken, with false: that code then goes alone.
template <bool ADDING>
[[gnu::always_inline]] inline bool take_plain_group(LoopState& r, uint64_t* entries, uint64_t codes)
{
#pragma GCC unroll 4
    for (uint32_t k = 0; k < GROUP_CODES; ++k) {
        uint32_t code = uint32_t(codes) & r.mask;
        if (ADDING && __builtin_expect(code >= r.next_free, 0))
            return false;
        uint64_t entry = entries[code];
        uint32_t length = entry_length(entry);
        const uint8_t* from = window + entry_place(entry);
        if (__builtin_expect(length - 1 < COPY, 1)) {
            copy_once(window + r.at, from);
        } else {
            if (length == 0)
                return false;
            copy_string(window + r.at, from, length);
        }
        codes >>= r.code_width;
        r.bit += r.code_width;
        if (ADDING)
            entries[r.next_free++] = completed(r.after, *from);
        r.after = entry_after(r.at, length, code);
        r.at += length;
    }
    return true;
}

// Decodes the image's codes into rows; the result is lzw_decode's. The codes go four at a time
// while they are plain, and one by one through take_code where one is not, or where the width
// may change.
DECODER_LOOP void decode_codes(Decoder& d, RowOutput& out)
{
    uint64_t* const entries = d.table.entries;
    LoopState r = d.s; // the copy held in registers: only inlined helpers are handed it
    // Follows the code width, which of the cold calls only take_one_code may change.
    uint64_t not_all_roots = above_roots_bits(r.code_width, d.code_size);
    for (;;) {
        if (__builtin_expect(int32_t(r.bit) > r.bit_limit, 0)) {
            d.s = r;
            bool whole_group = refill_group(d);
            r = d.s;
            if (!whole_group) {
                decode_tail(d, out);
                return;
            }
        }
        if (__builtin_expect(r.at >= r.stop, 0)) {
            d.s = r;
            make_room(d, out);
            r = d.s;
        }
        const uint64_t codes = bits_from(d.in.bytes, r.bit); // the group's codes

        if (plain_group(r)) {
            // Expected not, so that the plain group stays the loop's straight line, as photos
            // want it; noise's runs of roots take the branch once a run.
            if (__builtin_expect(four_roots(codes, not_all_roots), 0)) {
                if (d.roots_are_colours)
                    take_four_root_groups<true>(r, entries, d.in.bytes, codes, d.root_shifts,
                                                not_all_roots);
                else
                    take_four_root_groups<false>(r, entries, d.in.bytes, codes, d.root_shifts,
                                                 not_all_roots);
                continue;
            }
            if (take_plain_group<true>(r, entries, codes))
                continue;
        } else if (full_table(r) && take_plain_group<false>(r, entries, codes)) {
            continue;
        }
        // The code that cut the group short, or the first of a group that may change the width.
        d.s = r;
        bool going = take_one_code(d, out);
        r = d.s;
        not_all_roots = above_roots_bits(r.code_width, d.code_size);
        if (!going) {
            finish_rows(d, out);
            return;
        }
    }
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
    d.code_size = code_size;
    set_up_roots(d, 1u << code_size, out.keyed);
    WindowRows& rows = d.rows;
    rows.image_width = picture.image_width;
    rows.kept = out.width < rows.image_width ? out.width : rows.image_width;
    rows.padded = out.width > rows.image_width;
    if (rows.padded)
        memset(rows.line, 0, sizeof rows.line);
    // An image of no width writes no row.
    rows.end = rows.image_width != 0 ? rows.start + rows.image_width : UINT32_MAX;
    d.result = result;
    d.s.at = rows.start;
    start_width(d);
    set_bit_limit(d.s, d.in);
    set_stop(d);

    decode_codes(d, out);
    finish_output(out);
    return d.result;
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
