#include "loader/row_output.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/picture_state.h"
#include "display/palette_bank.h"
#include "loader/gif89_controls.h"
#include "platform/pc.h"

uint16_t bank_limit = 8;

namespace {

constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint16_t SEGMENT_STEP = 0x1000; // the next 64 KB of far memory or of a plane
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint32_t PLANE_WINDOWS = 2; // A000h and B000h reach 128 KB of each plane
constexpr int INTERLACE_PASSES = 4;
constexpr uint8_t PASS_FIRST_ROW[INTERLACE_PASSES] = {0, 4, 2, 1};
constexpr uint8_t PASS_ROW_STEP[INTERLACE_PASSES] = {8, 8, 4, 2};

// The held rows' bytes stay out of the decoder's frame, which must fit in the web build's stack
// of 64 KB. One image is decoded at a time.
PlaneRows held_planes;

void map_bank(uint32_t bank)
{
    current_bank = uint8_t(bank);
    disable_interrupts();
    select_bank(); // enables interrupts again
}

// `left` bytes from `from` on at linear `address`, in each window they reach.
[[gnu::always_inline]] inline void write_linear_bytes(const RowOutput& out, uint32_t address,
                                                      const uint8_t* from, uint32_t left)
{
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
    write_linear_bytes(out, out.first + row * out.pitch, from, left);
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

// Whole bytes go out a plane at a time in write mode 0; partial bytes and zoomed rows in write
// mode 2, which keeps the neighbouring pixels. Each switch between the two is made only when a
// row needs the other one. The sequencer's index rests on the Map Mask for the whole image,
// the graphics controller's on the Bit Mask in write mode 2 and on the Graphics Mode in 0.
void select_all_planes(RowOutput& out)
{
    if (out.plane == ALL_PLANES)
        return;
    port_out(0x3C5, 0x0F);     // Map Mask: all four planes
    port_out16(0x3CE, 0x0205); // Graphics Mode: write mode 2
    port_out(0x3CE, 0x08);     // back on the Bit Mask
    out.plane = ALL_PLANES;
}

void select_plane(RowOutput& out, uint8_t plane)
{
    if (out.plane == ALL_PLANES) {
        port_out(0x3CF, 0xFF);     // full Bit Mask: the CPU byte is the plane's byte
        port_out16(0x3CE, 0x0005); // Graphics Mode: write mode 0
    }
    if (plane != out.plane)
        port_out(0x3C5, uint8_t(1 << plane)); // Map Mask: this plane alone
    out.plane = plane;
}

// Eight pixels, pixel 0 in the low byte, give each plane one byte with pixel 0 in bit 7: the
// plane's bit of every pixel is moved to bit 0 of its byte, and the multiply gathers byte i's
// bit into bit 7 - i of the top byte, no sum reaching the next byte.
constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr uint64_t GATHER_REVERSED = 0x8040201008040201ull;

inline void split_eight(PlaneRows& planes, const uint8_t* eight, uint32_t at)
{
    uint64_t pixels;
    memcpy(&pixels, eight, sizeof pixels);
    for (int plane = 0; plane < PLANE_COUNT; ++plane) {
        uint64_t bits = (pixels >> plane) & EVERY_BYTE;
        planes[plane][at] = uint8_t(bits * GATHER_REVERSED >> 56);
    }
}

#if defined(__SSE2__)
// Sixteen pixels give each plane two bytes. Each half's pixels are turned end for end, so that
// pixel 0 comes to bit 7; then the plane's bit of every pixel is shifted to bit 7 of its byte,
// where one PMOVMSKB takes the bits of all sixteen.
inline void split_sixteen(PlaneRows& planes, const uint8_t* sixteen, uint32_t at)
{
    __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
    pixels = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0x1B), 0x1B); // words reversed
    pixels = _mm_or_si128(_mm_slli_epi16(pixels, 8), _mm_srli_epi16(pixels, 8));
    uint16_t bits[PLANE_COUNT] = {uint16_t(_mm_movemask_epi8(_mm_slli_epi16(pixels, 7))),
                                  uint16_t(_mm_movemask_epi8(_mm_slli_epi16(pixels, 6))),
                                  uint16_t(_mm_movemask_epi8(_mm_slli_epi16(pixels, 5))),
                                  uint16_t(_mm_movemask_epi8(_mm_slli_epi16(pixels, 4)))};
    for (int plane = 0; plane < PLANE_COUNT; ++plane)
        memcpy(planes[plane] + at, &bits[plane], sizeof bits[plane]);
}
#endif

#if defined(__x86_64__)
// Thirty-two pixels give each plane four bytes, as split_sixteen does but in AVX2 registers,
// where one VPSHUFB turns each eight pixels end for end. Only called where the processor has
// AVX2. Returns the whole bytes it split, a multiple of four.
[[gnu::target("avx2")]] uint32_t split_thirty_twos(PlaneRows& planes, uint32_t at,
                                                   const uint8_t* line, uint32_t bytes)
{
    const __m256i reverse_eights =
        _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                         0, 15, 14, 13, 12, 11, 10, 9, 8);
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 8 * i));
        pixels = _mm256_shuffle_epi8(pixels, reverse_eights);
        uint32_t bits[PLANE_COUNT] = {uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(pixels, 7))),
                                      uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(pixels, 6))),
                                      uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(pixels, 5))),
                                      uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(pixels, 4)))};
        for (int plane = 0; plane < PLANE_COUNT; ++plane)
            memcpy(planes[plane] + at + i, &bits[plane], sizeof bits[plane]);
    }
    return i;
}
#endif

// The held rows go out, each plane's runs in one go, taking the planes from the one the Map
// Mask already names; a run is written as a block in each window it reaches.
void write_held_rows(RowOutput& out)
{
    if (out.held_runs == 0)
        return;
    uint32_t start = out.plane == ALL_PLANES ? 0 : out.plane;
    for (uint32_t k = 0; k < PLANE_COUNT; ++k) {
        uint8_t plane = uint8_t((start + k) % PLANE_COUNT);
        select_plane(out, plane);
        for (int r = 0; r < out.held_runs; ++r) {
            const HeldRun& run = out.held[r];
            const uint8_t* from = held_planes[plane] + run.at;
            uint32_t end = run.address + run.bytes;
            for (uint32_t at = run.address; at < end;) {
                uint16_t off = uint16_t(at);
                uint32_t room = WINDOW_BYTES - off;
                uint32_t count = end - at < room ? end - at : room;
                mem_write_block(plane_segment(at), off, from + (at - run.address), count);
                at += count;
            }
        }
    }
    out.held_runs = 0;
    out.held_bytes = 0;
}

// A row's whole bytes from `address` on are split and held, as far as plane_limit; the rows
// held go out first when these do not fit beside them.
void hold_whole_bytes(RowOutput& out, const uint8_t* line, uint32_t address, uint32_t bytes)
{
    if (address >= out.plane_limit)
        return;
    if (bytes > out.plane_limit - address)
        bytes = out.plane_limit - address;
    HeldRun* last = out.held_runs != 0 ? &out.held[out.held_runs - 1] : nullptr;
    bool follows = last && last->address + last->bytes == address;
    if (out.held_bytes + bytes > HELD_BYTES || (!follows && out.held_runs == HELD_RUNS)) {
        write_held_rows(out);
        follows = false;
    }
    split_into_planes(held_planes, out.held_bytes, line, bytes, out.split);
    if (follows)
        last->bytes = uint16_t(last->bytes + bytes);
    else
        out.held[out.held_runs++] = {address, uint16_t(out.held_bytes), uint16_t(bytes)};
    out.held_bytes += bytes;
}

// The next pixel of the byte being gathered at `address`; a full byte goes out and the next
// begins.
[[gnu::always_inline]] inline void next_planar_pixel(const RowOutput& out, PlanarByte& byte,
                                                     uint32_t& address, uint32_t rows,
                                                     uint8_t& mask)
{
    mask >>= 1;
    if (mask == 0) {
        flush_planar_byte(out, address, rows, byte);
        mask = 0x80;
        ++address;
    }
}

// One pixel into the byte being gathered at `address`.
[[gnu::always_inline]] inline void put_planar_pixel(const RowOutput& out, PlanarByte& byte,
                                                    uint32_t& address, uint32_t rows,
                                                    uint8_t colour, uint8_t& mask)
{
    add_planar_pixel(byte, colour, mask);
    next_planar_pixel(out, byte, address, rows, mask);
}

void write_planar_row(RowOutput& out, const uint8_t* line, uint32_t row)
{
    uint32_t rows = out.double_size && row + 1 < out.row_limit ? 2 : 1;
    uint32_t address = out.first + row * out.stride;
    uint8_t mask = out.bit_mask;
    PlanarByte byte;
    uint32_t x = 0;
    if (!out.double_size) {
        // Up to the first whole byte, then the whole bytes held to go out a plane at a time.
        // The held rows are written before any byte in write mode 2, so that every byte
        // reaches the planes in the order of the rows.
        if (mask != 0x80) {
            write_held_rows(out);
            select_all_planes(out);
        }
        for (; x < out.width && mask != 0x80; ++x)
            put_planar_pixel(out, byte, address, rows, line[x], mask);
        uint32_t whole = (out.width - x) / 8;
        if (whole > PLANE_ROW_BYTES)
            whole = PLANE_ROW_BYTES;
        if (whole != 0) {
            hold_whole_bytes(out, line + x, address, whole);
            x += 8 * whole;
            address += whole;
        }
    }
    // The partial byte at the right edge, or a zoomed row pixel by pixel.
    if (x < out.width) {
        write_held_rows(out);
        select_all_planes(out);
    }
    for (; x < out.width; ++x) {
        put_planar_pixel(out, byte, address, rows, line[x], mask);
        if (out.double_size)
            put_planar_pixel(out, byte, address, rows, line[x], mask);
    }
    flush_planar_byte(out, address, rows, byte);
}

// A row of colour indexes with a transparent one: the others are mapped to their colours here,
// and the transparent pixels leave what is under them. Planar rows go out in write mode 2, a
// byte's transparent pixels outside its Bit Mask.
[[gnu::noinline, gnu::cold]] void write_keyed_row(RowOutput& out, const uint8_t* line, uint32_t row)
{
    const uint8_t* colours = picture.pixel_map;
    const uint32_t copies = out.double_size ? 2 : 1;
    if (out.planar) {
        uint32_t rows = out.double_size && row + 1 < out.row_limit ? 2 : 1;
        uint32_t address = out.first + row * out.stride;
        uint8_t mask = out.bit_mask;
        PlanarByte byte;
        write_held_rows(out);
        select_all_planes(out);
        for (uint32_t x = 0; x < out.width; ++x) {
            for (uint32_t k = 0; k < copies; ++k) {
                if (line[x] == out.key)
                    next_planar_pixel(out, byte, address, rows, mask);
                else
                    put_planar_pixel(out, byte, address, rows, colours[line[x]], mask);
            }
        }
        flush_planar_byte(out, address, rows, byte);
        return;
    }
    const uint32_t count = out.width * copies;
    for (uint32_t i = 0; i < count; ++i)
        out.doubled[i] = colours[line[i / copies]];
    const uint32_t address = out.first + row * out.pitch;
    for (uint32_t i = 0; i < count;) {
        if (line[i / copies] == out.key) {
            ++i;
            continue;
        }
        uint32_t end = i + 1;
        while (end < count && line[end / copies] != out.key)
            ++end;
        write_linear_bytes(out, address + i, out.doubled + i, end - i);
        i = end;
    }
}

} // namespace

PlaneSplit widest_split()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return SPLIT_BY_THIRTY_TWO;
#endif
#if defined(__SSE2__)
    return SPLIT_BY_SIXTEEN;
#else
    return SPLIT_BY_EIGHT;
#endif
}

void split_into_planes(PlaneRows& planes, uint32_t at, const uint8_t* line, uint32_t bytes,
                       PlaneSplit split)
{
    if (at >= HELD_BYTES)
        return;
    if (bytes > HELD_BYTES - at)
        bytes = HELD_BYTES - at;
    uint32_t i = 0;
#if defined(__x86_64__)
    if (split == SPLIT_BY_THIRTY_TWO)
        i = split_thirty_twos(planes, at, line, bytes);
#endif
#if defined(__SSE2__)
    if (split != SPLIT_BY_EIGHT)
        for (; i + 2 <= bytes; i += 2)
            split_sixteen(planes, line + 8 * i, at + i);
#endif
    for (; i < bytes; ++i)
        split_eight(planes, line + 8 * i, at + i);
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
    if (__builtin_expect(out.keyed, 0))
        write_keyed_row(out, line, row);
    else if (out.planar)
        write_planar_row(out, line, row);
    else
        write_linear_row(out, line, row);
}

void set_up_output(RowOutput& out, uint16_t segment, uint16_t offset, uint16_t width, uint16_t skip,
                   bool double_size, uint16_t row_limit, bool to_memory, uint16_t start_bank,
                   uint16_t bit_mask, uint16_t stride)
{
    const PictureState& p = picture;
    out.to_memory = to_memory;
    out.keyed = image_keyed();
    out.key = graphic_control.transparent_index;
    out.plane = ALL_PLANES;
    out.planar = !out.to_memory && !p.mode_256;
    out.split = widest_split();
    out.double_size = double_size;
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

void finish_output(RowOutput& out)
{
    if (out.planar) {
        write_held_rows(out);
        if (out.plane != ALL_PLANES)
            port_out(0x3C5, 0x0F); // Map Mask: all four planes, as before the image
        port_out16(0x3CE, 0xFF08); // full Bit Mask
        port_out16(0x3CE, 0x0005); // write mode 0
    }
}
