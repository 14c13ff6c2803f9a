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

// Code bytes gathered from the data sub-blocks, so that a code is taken with one wide load. A
// refill happens only when fewer than 12 bits are left, so at most 2 bytes are kept and one
// sub-block of up to 255 bytes is appended, followed by zero bytes for the wide load.
constexpr uint32_t LOAD_PADDING = 4;
constexpr uint32_t CODE_BYTES_SIZE = 2 + 255 + LOAD_PADDING + 11;

struct CodeReader {
    uint8_t bytes[CODE_BYTES_SIZE];
    uint32_t length = 0;     // bytes held
    uint32_t bit = 0;        // next bit to take
    bool data_ended = false; // the zero count after the last sub-block has been read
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

inline uint16_t load_prefix(const uint8_t* table, uint32_t code)
{
    uint16_t value;
    memcpy(&value, table + 2 * code, sizeof value);
    return value;
}

inline void store_prefix(uint8_t* table, uint32_t code, uint16_t value)
{
    memcpy(table + 2 * code, &value, sizeof value);
}

void map_bank(uint32_t bank)
{
    current_bank = uint8_t(bank);
    disable_interrupts();
    select_bank(); // enables interrupts again
}

// Makes at least `width` bits available, taking the next sub-blocks. False at the end of the
// image's data: a zero count, or the end of the file.
bool fill_code_bytes(CodeReader& in, uint32_t width)
{
    uint32_t kept_from = in.bit >> 3;
    in.length -= kept_from;
    memmove(in.bytes, in.bytes + kept_from, in.length);
    in.bit &= 7;
    while (in.length * 8 < in.bit + width) {
        if (in.data_ended || input_exhausted)
            return false;
        uint8_t count = uint8_t(get_byte());
        if (count == 0) {
            in.data_ended = true;
            return false;
        }
        in.length += get_bytes(in.bytes + in.length, count);
    }
    memset(in.bytes + in.length, 0, LOAD_PADDING);
    return true;
}

// The bytes after the end code belong to the image up to its zero count; a block search
// must not take them for blocks.
void skip_rest_of_data(CodeReader& in)
{
    while (!in.data_ended && !input_exhausted) {
        uint8_t count = uint8_t(get_byte());
        if (count == 0)
            in.data_ended = true;
        else
            get_bytes(in.bytes, count);
    }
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

void write_planar_row(const RowOutput& out, const uint8_t* line, uint32_t row)
{
    uint32_t rows = out.double_size && row + 1 < out.row_limit ? 2 : 1;
    uint32_t address = out.first + row * out.stride;
    uint32_t repeat = out.double_size ? 2 : 1;
    uint8_t mask = out.bit_mask;
    uint8_t run_mask = 0; // pixels of the current byte that take run_colour
    uint8_t run_colour = 0;
    for (uint32_t x = 0; x < out.width; ++x) {
        uint8_t colour = line[x];
        for (uint32_t r = 0; r < repeat; ++r) {
            if (run_mask != 0 && colour != run_colour) {
                write_planar_bits(out, address, rows, run_mask, run_colour);
                run_mask = 0;
            }
            run_colour = colour;
            run_mask |= mask;
            mask >>= 1;
            if (mask == 0) {
                write_planar_bits(out, address, rows, run_mask, run_colour);
                run_mask = 0;
                mask = 0x80;
                ++address;
            }
        }
    }
    if (run_mask != 0)
        write_planar_bits(out, address, rows, run_mask, run_colour);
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

    uint8_t* const stack_end = work_buffer + STRING_STACK_OFFSET + STRING_STACK_SIZE;
    uint8_t* const suffix = work_buffer + SUFFIX_TABLE_OFFSET;
    uint8_t* const prefix = work_buffer + PREFIX_TABLE_OFFSET;
    uint8_t* const line = work_buffer + LINE_BUFFER_OFFSET;

    // Root codes stand for their display colours, mapped once here. They keep their own
    // numbers in the prefix table, so a mapped colour is never taken for a string code. The
    // roots of a 9-bit code size beyond the 256 GIF colours are drawn in colour 0's place.
    const uint32_t clear = 1u << code_size;
    const uint32_t end = clear + 1;
    for (uint32_t root = 0; root < clear; ++root)
        suffix[root] = picture.pixel_map[root < 256 ? root : 0];

    const uint32_t image_width = picture.image_width;
    const uint32_t kept = out.width < image_width ? out.width : image_width;
    memset(line, 0, LINE_BUFFER_SIZE);

    CodeReader in;
    uint32_t code_width = code_size + 1u;
    uint32_t mask = (1u << code_width) - 1;
    uint32_t next_free = clear + 2;
    uint32_t prev = 0;
    uint8_t first_char = 0;
    bool after_clear = true; // the first code of the data counts as one after a clear code
    uint32_t column = 0;     // pixels of the current row so far

    for (;;) {
        // Take the next code, least significant bit first.
        if (in.bit + code_width > in.length * 8 && !fill_code_bytes(in, code_width)) {
            // The data ended without an end code. At a zero count the partly built row is
            // dropped; a file cut short shows it.
            if (input_read_failed)
                result = LZW_READ_ERROR;
            else if (!in.data_ended && column != 0)
                write_row(out, line);
            break;
        }
        uint32_t word;
        memcpy(&word, in.bytes + (in.bit >> 3), sizeof word);
        uint32_t code = (word >> (in.bit & 7)) & mask;
        in.bit += code_width;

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
            if (column != 0)
                write_row(out, line); // its tail still holds the previous row's pixels
            skip_rest_of_data(in);
            break;
        }

        // Build the string on the stack, first character lowest.
        uint8_t* top = stack_end;
        if (after_clear) {
            after_clear = false;
            first_char = suffix[code];
            *--top = first_char;
            prev = code;
        } else {
            uint32_t x = code;
            if (code >= next_free) {
                if (code > next_free) { // only the string being defined may be named
                    result = int16_t(code | BAD_CODE_FLAG);
                    break;
                }
                *--top = first_char;
                x = prev;
            }
            // A string's prefix is always a lower code, so a chain is at most 4096 - clear
            // long and fits the stack.
            while (x > end) {
                *--top = suffix[x];
                x = load_prefix(prefix, x);
            }
            *--top = suffix[x];
            first_char = *top;
            if (next_free < TABLE_SIZE) {
                suffix[next_free] = first_char;
                store_prefix(prefix, next_free, uint16_t(prev));
                ++next_free;
                if (next_free == mask + 1 && code_width < MAX_CODE_WIDTH) {
                    ++code_width;
                    mask = mask * 2 + 1;
                }
            }
            prev = code;
        }

        // Copy the string into the row; pixels past the written width are only counted.
        if (image_width == 0)
            continue;
        uint32_t length = uint32_t(stack_end - top);
        const uint8_t* from = top;
        while (length != 0) {
            uint32_t room = image_width - column;
            uint32_t take = length < room ? length : room;
            if (column < kept) {
                uint32_t store = kept - column < take ? kept - column : take;
                memcpy(line + column, from, store);
            }
            column += take;
            from += take;
            length -= take;
            if (column == image_width) {
                write_row(out, line);
                column = 0;
            }
        }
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
