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
constexpr uint32_t SUB_BLOCK_MAX = 255;

struct CodeReader {
    uint8_t bytes[CODE_BUFFER_SIZE + LOAD_PADDING];
    uint32_t bits = 0;       // bits held: eight per byte joined
    uint32_t bit = 0;        // next bit to take
    bool data_ended = false; // the zero count after the last sub-block has been read
};

// The string table. Each string is kept as a chain of 8-byte pieces, so that it is written
// forwards, a piece per step, with its length known before the first byte goes out: an entry
// holds the string's last piece (its bytes from the last multiple of eight on, 1 to 8 of
// them, zero beyond) and the code of the string made of the pieces before it, every one of
// them full. A new entry is its prefix's string with one byte more, so it takes over the
// prefix's last piece or, when that is full, starts a piece of its own.
constexpr uint32_t PIECE = 8;
constexpr uint16_t NO_CODE = 0xFFFF;

struct StringEntry {
    uint64_t piece;
    uint16_t length;
    uint16_t before; // the code of the full pieces before the last one, or NO_CODE
    uint8_t first;   // the string's first byte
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

// Write mode 2: the Bit Mask picks the pixels of the byte, the latches keep the others.
inline void write_planar_bits(const RowOutput& out, uint32_t address, uint32_t rows, uint8_t mask,
                              uint8_t colour)
{
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t at = address + r * out.stride;
        if (at >= out.plane_limit)
            continue;
        uint16_t segment = uint16_t(DISPLAY_SEGMENT + (at >> 16) * SEGMENT_STEP);
        port_out(0x3CF, mask);
        mem_read(segment, uint16_t(at));
        mem_write(segment, uint16_t(at), colour);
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

void write_planar_row(const RowOutput& out, const uint8_t* line, uint32_t row)
{
    uint32_t rows = out.double_size && row + 1 < out.row_limit ? 2 : 1;
    uint32_t address = out.first + row * out.stride;
    uint8_t mask = out.bit_mask;
    PlanarByte byte;
    for (uint32_t x = 0; x < out.width; ++x) {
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
void set_up_roots(StringEntry* table, uint32_t clear)
{
    for (uint32_t root = 0; root < clear; ++root) {
        uint8_t colour = picture.pixel_map[root < 256 ? root : 0];
        table[root] = StringEntry{colour, 1, NO_CODE, colour};
    }
}

// Writes a string forwards from `to`, the pieces from its last to its first; up to 7 bytes
// past its end are overwritten.
inline void spell_string(const StringEntry* table, uint32_t code, uint8_t* to)
{
    const StringEntry* entry = &table[code];
    for (;;) {
        memcpy(to + ((entry->length - 1u) & ~(PIECE - 1)), &entry->piece, PIECE);
        if (entry->before == NO_CODE)
            return;
        entry = &table[entry->before];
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
void put_string_across(RowOutput& out, RowBuffers& rows, const StringEntry* table, uint32_t code)
{
    if (rows.image_width == 0)
        return;
    spell_string(table, code, rows.spelled);
    uint32_t length = table[code].length;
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

inline void put_string(RowOutput& out, RowBuffers& rows, const StringEntry* table, uint32_t code)
{
    uint32_t end = rows.column + table[code].length;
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

// The table's entry for `next_free`: the string of `prev` and one byte more.
inline void add_string(StringEntry* table, uint32_t next_free, uint32_t prev, uint8_t byte)
{
    const StringEntry& from = table[prev];
    StringEntry& entry = table[next_free];
    uint32_t used = from.length & (PIECE - 1); // bytes in the prefix's last piece; 0: full
    entry.piece = used ? from.piece | uint64_t(byte) << (8 * used) : byte;
    entry.before = used ? from.before : uint16_t(prev);
    entry.length = uint16_t(from.length + 1);
    entry.first = from.first;
}

// Everything one image's decoding keeps besides the output.
struct Decoder {
    CodeReader in;
    RowBuffers rows;
    StringEntry table[TABLE_SIZE];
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
    StringEntry* const table = d.table;
    const uint32_t clear = 1u << code_size;
    const uint32_t end = clear + 1;
    set_up_roots(table, clear);

    rows.image_width = picture.image_width;
    rows.kept = out.width < rows.image_width ? out.width : rows.image_width;
    bool direct = rows.image_width <= ROW_PIXELS && out.width <= rows.image_width;
    rows.direct_end = direct ? rows.image_width : 0;
    memset(rows.lines, 0, sizeof rows.lines);

    uint32_t code_width = code_size + 1u;
    uint32_t mask = (1u << code_width) - 1;
    uint32_t next_free = clear + 2;
    uint32_t prev = 0;
    bool after_clear = true; // the first code of the data counts as one after a clear code

    for (;;) {
        // Take the next code, least significant bit first.
        if (in.bit + code_width > in.bits && !fill_code_bytes(in, code_width)) {
            // The data ended without an end code. At a zero count the partly built row is
            // dropped; a file cut short shows it.
            if (input_read_failed)
                result = LZW_READ_ERROR;
            else if (!in.data_ended && rows.column != 0)
                write_partial_row(out, rows);
            break;
        }
        uint64_t word;
        memcpy(&word, in.bytes + (in.bit >> 3), sizeof word);
        uint32_t code = uint32_t(word >> (in.bit & 7)) & mask;
        in.bit += code_width;

        // A root or a string in the table: written out, and its first byte ends a new entry.
        if (!after_clear && code < next_free && code - clear > 1) {
            put_string(out, rows, table, code);
            if (next_free < TABLE_SIZE) {
                add_string(table, next_free, prev, table[code].first);
                ++next_free;
                if (next_free == mask + 1 && code_width < MAX_CODE_WIDTH) {
                    ++code_width;
                    mask = mask * 2 + 1;
                }
            }
            prev = code;
            continue;
        }

        if (code == clear) {
            code_width = code_size + 1u;
            mask = (1u << code_width) - 1;
            next_free = clear + 2;
            after_clear = true;
            continue;
        }
        // After a clear code only a root may come; the end code is a bad code there too.
        if (after_clear && code > clear) {
            result = int16_t(code | BAD_CODE_FLAG);
            break;
        }
        if (code == end) {
            if (rows.column != 0)
                write_partial_row(out, rows);
            skip_rest_of_data(in);
            break;
        }
        if (after_clear) {
            after_clear = false;
            put_string(out, rows, table, code);
            prev = code;
            continue;
        }
        if (code > next_free) { // only the string being defined may be named
            result = int16_t(code | BAD_CODE_FLAG);
            break;
        }
        // The string being defined: the previous string and its own first byte.
        add_string(table, next_free, prev, table[prev].first);
        ++next_free;
        if (next_free == mask + 1 && code_width < MAX_CODE_WIDTH) {
            ++code_width;
            mask = mask * 2 + 1;
        }
        put_string(out, rows, table, code);
        prev = code;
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
