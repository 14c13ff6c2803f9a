#include "loader/lzw_decode.h"

#include <cstring>

#include "display/palette_bank.h"
#include "loader/gif_reader.h"
#include "loader/picture_state.h"
#include "platform/pc.h"

uint8_t* work_buffer = nullptr;
uint16_t bank_limit = 8;

namespace {

constexpr uint8_t MIN_CODE_SIZE = 2;
constexpr uint8_t MAX_CODE_SIZE = 9;
constexpr uint8_t MAX_CODE_WIDTH = 12;
constexpr uint16_t TABLE_SIZE = 4096;
constexpr uint16_t STRING_STACK_SIZE = 4096;
constexpr uint16_t BAD_CODE_FLAG = 0x8000;
constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint16_t SEGMENT_STEP = 0x1000; // the next 64 KB of far memory or of a plane
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint32_t PLANE_WINDOWS = 2; // A000h and B000h reach 128 KB of each plane
constexpr int INTERLACE_PASSES = 4;
constexpr uint8_t PASS_FIRST_ROW[INTERLACE_PASSES] = {0, 4, 2, 1};
constexpr uint8_t PASS_ROW_STEP[INTERLACE_PASSES] = {8, 8, 4, 2};

static_assert(PREFIX_TABLE_OFFSET + 2 * TABLE_SIZE <= LINE_BUFFER_OFFSET, "tables overlap");
static_assert(LINE_BUFFER_OFFSET + LINE_BUFFER_SIZE <= WORK_BUFFER_SIZE, "line buffer fits");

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

struct StringTable {
    uint64_t entries[TABLE_SLOTS];
};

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

// Where rows go and which of them are written.
struct RowOutput {
    bool planar = false;    // the four planes of a 16-colour mode
    bool to_memory = false; // a far-memory picture buffer
    bool double_size = false;
    uint16_t segment = 0;
    uint32_t first = 0;     // address of the image's first pixel: plane or linear byte
    uint32_t pitch = 0;     // linear output: bytes from one row to the next
    uint16_t stride = 0;    // planar output: bytes from one display row to the next
    uint16_t width = 0;     // pixels of a row that are written
    uint16_t row_limit = 0; // display rows from the image's top that may be written
    uint8_t bit_mask = 0x80;
    uint32_t plane_limit = 0;
    uint16_t image_height = 0;
    bool interlaced = false;
    uint16_t rows_done = 0; // rows of the data so far
    uint16_t next_row = 0;  // image row the next row of the data goes to
    int pass = 0;
    uint16_t row_step = 1;
    uint8_t doubled[2 * LINE_BUFFER_SIZE];
};

void map_bank(uint32_t bank)
{
    current_bank = uint8_t(bank);
    disable_interrupts();
    select_bank(); // enables interrupts again
}

// Makes at least `width` bits available, joining the next sub-blocks. False at the end of the
// image's data: a zero count, or the end of the file.
bool fill_code_bytes(CodeReader& in, uint32_t width)
{
    uint32_t kept_from = in.bit >> 3;
    uint32_t length = in.bits / 8 - kept_from;
    memmove(in.bytes, in.bytes + kept_from, length);
    in.bit &= 7;
    while (length * 8 < in.bit + width) {
        if (in.data_ended || input_exhausted)
            return false;
        length +=
            join_sub_blocks(in.bytes + length, uint16_t(CODE_BUFFER_SIZE - length), &in.data_ended);
        in.bits = length * 8;
    }
    in.bits = length * 8;
    memset(in.bytes + length, 0, LOAD_PADDING);
    return true;
}

// The bytes after the end code belong to the image up to its zero count; a block search
// must not take them for blocks.
void skip_rest_of_data(CodeReader& in)
{
    while (!in.data_ended && !input_exhausted)
        join_sub_blocks(in.bytes, CODE_BUFFER_SIZE, &in.data_ended);
}

void write_linear_row(RowOutput& out, const uint8_t* line, uint32_t row)
{
    const uint8_t* from = line;
    uint32_t left = out.width;
    if (out.double_size) {
        for (uint32_t i = 0; i < out.width; ++i)
            out.doubled[2 * i] = out.doubled[2 * i + 1] = line[i];
        from = out.doubled;
        left *= 2;
    }
    uint32_t address = out.first + row * out.pitch;
    while (left != 0) {
        uint16_t off = uint16_t(address);
        uint32_t room = WINDOW_BYTES - off;
        uint32_t count = left < room ? left : room;
        if (out.to_memory) {
            mem_write_block(uint16_t(out.segment + (address >> 16) * SEGMENT_STEP), off, from,
                            count);
        } else {
            uint32_t bank = address >> 16;
            if (bank >= bank_limit)
                return; // beyond the display memory the configuration names
            if (bank != current_bank)
                map_bank(bank);
            mem_write_block(DISPLAY_SEGMENT, off, from, count);
        }
        from += count;
        address += count;
        left -= count;
    }
}

// Write mode 2: the Bit Mask picks the pixels of the byte, the latches keep the others. Kept
// inside the row loops, which run it once or twice per byte.
[[gnu::always_inline]] inline void write_planar_colour(uint16_t segment, uint16_t off, uint8_t mask,
                                                       uint8_t colour)
{
    port_out(0x3CF, mask);
    mem_read(segment, off);
    mem_write(segment, off, colour);
}

inline uint16_t plane_segment(uint32_t at)
{
    return uint16_t(DISPLAY_SEGMENT + (at >> 16) * SEGMENT_STEP);
}

[[gnu::always_inline]] inline void write_planar_bits(const RowOutput& out, uint32_t address,
                                                     uint32_t rows, uint8_t mask, uint8_t colour)
{
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t at = address + r * out.stride;
        if (at < out.plane_limit)
            write_planar_colour(plane_segment(at), uint16_t(at), mask, colour);
    }
}

// The pixels of one byte gathered by colour: in write mode 2 each colour present costs one Bit
// Mask, one latch load and one write, however its pixels lie. Only the low four bits of a
// colour reach the planes.
constexpr int PLANAR_COLOURS = 16;

struct PlanarByte {
    uint8_t masks[PLANAR_COLOURS] = {};
    uint32_t colours = 0; // bit c set: masks[c] holds pixels
};

inline void add_planar_pixel(PlanarByte& byte, uint8_t colour, uint8_t mask)
{
    uint32_t c = colour & (PLANAR_COLOURS - 1);
    byte.masks[c] = uint8_t(byte.masks[c] | mask);
    byte.colours |= 1u << c;
}

void flush_planar_byte(const RowOutput& out, uint32_t address, uint32_t rows, PlanarByte& byte)
{
    while (byte.colours != 0) {
        int c = __builtin_ctz(byte.colours);
        byte.colours &= byte.colours - 1;
        write_planar_bits(out, address, rows, byte.masks[c], uint8_t(c));
        byte.masks[c] = 0;
    }
}

// Eight pixels of one byte, one colour at a time: the leftmost pixel not yet written picks
// the colour, and every pixel of that colour goes with it under one Bit Mask.
constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;

void write_whole_byte(uint16_t segment, uint16_t off, const uint8_t* eight)
{
    uint64_t pixels;
    memcpy(&pixels, eight, sizeof pixels);
    // Pixel i in byte 7 - i, as the Bit Mask has it in bit 7 - i.
    pixels = __builtin_bswap64(pixels) & 0x0F * EVERY_BYTE;
    uint32_t left = 0xFF;
    while (left != 0) {
        int leftmost = 31 - __builtin_clz(left);
        uint8_t colour = uint8_t(pixels >> (8 * leftmost));
        // A byte of `differ` is 0 to 15, so adding 7Fh sets its bit 7 just where it differs;
        // the clear bits 7 are then gathered to one bit per pixel.
        uint64_t differ = pixels ^ (colour * EVERY_BYTE);
        uint64_t same = ~(differ + 0x7F * EVERY_BYTE) & 0x80 * EVERY_BYTE;
        uint8_t bits = uint8_t((same >> 7) * 0x0102040810204080ull >> 56);
        write_planar_colour(segment, off, bits, colour);
        left &= ~uint32_t(bits);
    }
}

void write_planar_row(const RowOutput& out, const uint8_t* line, uint32_t row)
{
    uint32_t rows = out.double_size && row + 1 < out.row_limit ? 2 : 1;
    uint32_t address = out.first + row * out.stride;
    uint8_t mask = out.bit_mask;
    PlanarByte byte;
    uint32_t x = 0;
    if (!out.double_size) {
        // Up to the first whole byte, then whole bytes eight pixels at a time.
        for (; x < out.width && mask != 0x80; ++x) {
            add_planar_pixel(byte, line[x], mask);
            mask >>= 1;
            if (mask == 0) {
                flush_planar_byte(out, address, rows, byte);
                mask = 0x80;
                ++address;
            }
        }
        // One row only: zoomed rows take the pixel-by-pixel path below.
        for (; x + 8 <= out.width; x += 8, ++address)
            if (address < out.plane_limit)
                write_whole_byte(plane_segment(address), uint16_t(address), line + x);
    }
    for (; x < out.width; ++x) {
        add_planar_pixel(byte, line[x], mask);
        mask >>= 1;
        if (out.double_size) {
            if (mask == 0) {
                flush_planar_byte(out, address, rows, byte);
                mask = 0x80;
                ++address;
            }
            add_planar_pixel(byte, line[x], mask);
            mask >>= 1;
        }
        if (mask == 0) {
            flush_planar_byte(out, address, rows, byte);
            mask = 0x80;
            ++address;
        }
    }
    flush_planar_byte(out, address, rows, byte);
}

// A row of the data is complete: it goes to its place, or nowhere when that place is at or
// past the image's height or the row limit.
void write_row(RowOutput& out, const uint8_t* line)
{
    if (out.rows_done >= out.image_height)
        return; // more rows than the image has: consumed, not drawn
    uint32_t row = out.next_row;
    ++out.rows_done;
    out.next_row = uint16_t(out.next_row + out.row_step);
    while (out.interlaced && out.next_row >= out.image_height && out.pass + 1 < INTERLACE_PASSES) {
        ++out.pass;
        out.next_row = PASS_FIRST_ROW[out.pass];
        out.row_step = PASS_ROW_STEP[out.pass];
    }
    if (out.planar && out.double_size)
        row *= 2; // zoomed 16-colour rows count display rows
    if (out.width == 0 || row >= out.row_limit)
        return;
    if (out.planar)
        write_planar_row(out, line, row);
    else
        write_linear_row(out, line, row);
}

void set_up_output(RowOutput& out, uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   uint16_t double_size, uint16_t row_limit, uint16_t to_memory,
                   uint16_t start_bank, uint16_t bit_mask, uint16_t stride)
{
    const PictureState& p = picture;
    out.to_memory = to_memory != 0;
    out.planar = !out.to_memory && !p.mode_256;
    out.double_size = double_size != 0;
    out.segment = segment;
    out.width = width < LINE_BUFFER_SIZE ? width : LINE_BUFFER_SIZE;
    out.row_limit = row_limit;
    out.stride = stride;
    out.bit_mask = uint8_t(bit_mask & 0xFF ? bit_mask : 0x80);
    out.image_height = p.image_height;
    out.interlaced = p.interlaced != 0;
    out.row_step = out.interlaced ? PASS_ROW_STEP[0] : 1;
    uint32_t row_bytes = uint32_t(out.width) * (out.double_size ? 2 : 1);
    out.pitch = row_bytes + skip;
    out.first = out.to_memory ? offset : uint32_t(start_bank) * WINDOW_BYTES + offset;
    uint32_t plane = uint32_t(bank_limit) * WINDOW_BYTES / 4;
    out.plane_limit = plane < PLANE_WINDOWS * WINDOW_BYTES ? plane : PLANE_WINDOWS * WINDOW_BYTES;

    if (out.planar) {
        // Bank 0 at A000h, so that B000h reaches the second 64 KB of each plane.
        map_bank(0);
        port_out16(0x3C4, 0x0F02); // Map Mask: all four planes
        port_out16(0x3CE, 0x0205); // Graphics Mode: write mode 2
        port_out(0x3CE, 0x08);     // the Bit Mask stays selected for the whole image
    } else if (!out.to_memory && start_bank < bank_limit) {
        map_bank(start_bank);
    }
}

void finish_output(const RowOutput& out)
{
    if (out.planar) {
        port_out16(0x3CE, 0xFF08); // full Bit Mask
        port_out16(0x3CE, 0x0005); // write mode 0
    }
}

} // namespace

namespace {

// Sets up the roots: each stands for its display colour, mapped once here. The roots of a 9-bit
// code size beyond the 256 GIF colours are drawn in colour 0's place.
void set_up_roots(StringTable& table, uint32_t clear)
{
    memset(table.entries, 0, sizeof table.entries); // a code past the next free one reads 0
    for (uint32_t root = 0; root < clear; ++root) {
        uint8_t colour = picture.pixel_map[root < 256 ? root : 0];
        table.entries[root] = make_entry(colour, 1, NO_CODE, colour);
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

// The entry of the string `prev` (its entry given) and one byte more.
inline uint64_t longer_entry(uint64_t from, uint32_t prev, uint8_t byte)
{
    uint32_t used = entry_length(from) & (PIECE - 1); // bytes in the last piece; 0: full
    uint64_t grown = (from | uint64_t(byte) << (8 * used)) + ONE_BYTE_MORE;
    uint64_t fresh =
        ((from & ~uint64_t(0xFFFFFFFF)) + ONE_BYTE_MORE) & ~(uint64_t(FIELD_MASK) << BEFORE_SHIFT);
    fresh |= byte | uint64_t(prev) << BEFORE_SHIFT;
    return used != 0 ? grown : fresh;
}

// Everything one image's decoding keeps besides the output.
struct Decoder {
    CodeReader in;
    RowBuffers rows;
    StringTable table;
};

// The code width and where it next grows; a full table adds into its spare slot.
struct CodeWidth {
    uint32_t width;
    uint32_t mask;
    uint32_t grow_at; // the next free code at which something changes

    explicit CodeWidth(uint32_t code_size) { start(code_size); }
    void start(uint32_t code_size)
    {
        width = code_size + 1;
        mask = (1u << width) - 1;
        grow_at = 1u << width;
    }
    // An entry has just been added at next_free - 1.
    void entry_added(uint32_t& next_free)
    {
        if (next_free != grow_at)
            return;
        if (width < MAX_CODE_WIDTH) {
            ++width;
            mask = mask * 2 + 1;
            grow_at = width < MAX_CODE_WIDTH ? 1u << width : TABLE_SLOTS;
        } else {
            next_free = TABLE_SIZE; // full: no entry is kept until the next clear code
        }
    }
};

} // namespace

int16_t lzw_decode(uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   uint16_t double_size, uint16_t row_limit, uint16_t to_memory,
                   uint16_t start_bank, uint16_t bit_mask, uint16_t stride)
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
    CodeReader& in = d.in;
    RowBuffers& rows = d.rows;
    StringTable& table = d.table;
    const uint32_t clear = 1u << code_size;
    const uint32_t end = clear + 1;
    set_up_roots(table, clear);

    rows.image_width = picture.image_width;
    rows.kept = out.width < rows.image_width ? out.width : rows.image_width;
    bool direct = rows.image_width <= ROW_PIXELS && out.width <= rows.image_width;
    rows.direct_end = direct ? rows.image_width : 0;
    memset(rows.lines, 0, sizeof rows.lines);

    // The hot state stays in locals; the cold paths get it through `in` and `rows`.
    const uint8_t* const bytes = in.bytes;
    uint32_t bit = 0, bits = 0;
    uint32_t column = 0;
    uint8_t* row = rows.row;
    const uint32_t direct_end = rows.direct_end;
    CodeWidth w(code_size);
    uint32_t next_free = 0; // 0 right after a clear code, and before the first code
    uint32_t prev = 0;
    uint64_t prev_entry = 0;

    for (;;) {
        // Take the next code, least significant bit first.
        if (bit + w.width > bits) {
            in.bit = bit;
            bool more = fill_code_bytes(in, w.width);
            bit = in.bit;
            bits = in.bits;
            if (!more) {
                // The data ended without an end code. At a zero count the partly built row
                // is dropped; a file cut short shows it.
                rows.column = column;
                if (input_read_failed)
                    result = LZW_READ_ERROR;
                else if (!in.data_ended && column != 0)
                    write_partial_row(out, rows);
                break;
            }
        }
        uint64_t word;
        memcpy(&word, bytes + (bit >> 3), sizeof word);
        uint32_t code = uint32_t(word >> (bit & 7)) & w.mask;
        bit += w.width;

        // A root or a string in the table: written out, and its first byte ends a new entry.
        uint64_t entry = table.entries[code];
        uint32_t length = entry_length(entry);
        if (code < next_free && length != 0) {
            if (length <= PIECE && column + length < direct_end) {
                uint32_t piece = uint32_t(entry);
                memcpy(row + column, &piece, PIECE);
                column += length;
            } else if (column + length < direct_end) {
                spell_string(table, code, row + column);
                column += length;
            } else {
                rows.column = column;
                put_string_across(out, rows, table, code);
                column = rows.column;
                row = rows.row;
            }
            table.entries[next_free++] = longer_entry(prev_entry, prev, entry_first(entry));
            w.entry_added(next_free);
            prev = code;
            prev_entry = entry;
            continue;
        }

        if (code == clear) {
            w.start(code_size);
            next_free = 0;
            continue;
        }
        rows.column = column;
        if (next_free == 0) {
            // After a clear code only a root may come; the end code is a bad code there too.
            if (code > clear) {
                result = int16_t(code | BAD_CODE_FLAG);
                break;
            }
            put_string(out, rows, table, code);
            next_free = clear + 2;
        } else if (code == end) {
            if (column != 0)
                write_partial_row(out, rows);
            skip_rest_of_data(in);
            break;
        } else if (code > next_free) { // only the string being defined may be named
            result = int16_t(code | BAD_CODE_FLAG);
            break;
        } else {
            // The string being defined: the previous string and its own first byte.
            table.entries[next_free++] = longer_entry(prev_entry, prev, entry_first(prev_entry));
            w.entry_added(next_free);
            put_string(out, rows, table, code);
        }
        column = rows.column;
        row = rows.row;
        prev = code;
        prev_entry = table.entries[code];
    }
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
