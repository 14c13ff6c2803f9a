#include "loader/row_output.h"

#include <cstring>

#include "display/palette_bank.h"
#include "loader/picture_state.h"
#include "platform/pc.h"

namespace {

constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint16_t SEGMENT_STEP = 0x1000; // the next 64 KB of far memory or of a plane
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint32_t PLANE_WINDOWS = 2; // A000h and B000h reach 128 KB of each plane
constexpr int INTERLACE_PASSES = 4;
constexpr uint8_t PASS_FIRST_ROW[INTERLACE_PASSES] = {0, 4, 2, 1};
constexpr uint8_t PASS_ROW_STEP[INTERLACE_PASSES] = {8, 8, 4, 2};

void map_bank(uint32_t bank)
{
    current_bank = uint8_t(bank);
    disable_interrupts();
    select_bank(); // enables interrupts again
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

} // namespace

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
