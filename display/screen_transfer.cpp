#include "display/screen_transfer.h"

#include <cstring>

#include "base/picture_state.h"
#include "display/palette_bank.h"
#include "platform/pc.h"

constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t SEQUENCER_DATA = 0x3C5;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t GRAPHICS_DATA = 0x3CF;
constexpr uint8_t MAP_MASK = 0x02;        // sequencer: planes a write reaches
constexpr uint8_t READ_MAP_SELECT = 0x04; // graphics controller: plane a read returns
constexpr uint8_t GRAPHICS_MODE = 0x05;   // graphics controller: read and write modes
constexpr uint8_t BIT_MASK = 0x08;        // graphics controller: pixels a write changes
constexpr uint32_t WINDOW_BYTES = 65536;
constexpr uint16_t NEXT_64K = 0x1000; // segment step to the next 64 KB of far memory
constexpr int PLANES = 4;
constexpr int ROW_BUFFER_SIZE = 1024; // one row of the widest mode moves in one piece
constexpr int PLANE_LINE_SIZE = 4096; // a plane line of any 16-bit view width

// The 16-colour redraw's own write bank, which next_write_bank_16 steps on.
static uint8_t write_bank_16;

// Far memory is one run of bytes: an offset wrapping past FFFFh moves on to the next 64 KB.
struct FarCursor {
    uint16_t seg, off;
};

static void step_far(FarCursor& far)
{
    if (++far.off == 0)
        far.seg += NEXT_64K;
}

static bool inside_window(uint16_t off, uint32_t count)
{
    return off + count < WINDOW_BYTES;
}

// One block move between two places that each stay inside their 64 KB; long rows go through
// the row buffer in pieces.
static void move_block(uint16_t from_seg, uint16_t from_off, uint16_t to_seg, uint16_t to_off,
                       uint32_t count)
{
    uint8_t row[ROW_BUFFER_SIZE];
    while (count > 0) {
        uint32_t piece = count < ROW_BUFFER_SIZE ? count : ROW_BUFFER_SIZE;
        mem_read_block(from_seg, from_off, row, piece);
        mem_write_block(to_seg, to_off, row, piece);
        from_off = uint16_t(from_off + piece);
        to_off = uint16_t(to_off + piece);
        count -= piece;
    }
}

// A 256-colour rectangle between the banked screen and far memory, row after row; only a row
// that meets the end of a window goes byte by byte, changing bank or far segment where it wraps.
static void copy_rectangle_256(bool to_screen, uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1,
                               uint16_t x2, uint16_t y2)
{
    uint16_t w = uint16_t(x2 - x1 + 1);
    uint16_t h = uint16_t(y2 - y1 + 1);
    uint16_t skip = uint16_t(picture.bytes_per_line - w);
    uint32_t a = uint32_t(y1) * picture.bytes_per_line + x1;
    current_bank = uint8_t(a / WINDOW_BYTES);
    select_bank();
    uint16_t screen = uint16_t(a % WINDOW_BYTES);
    FarCursor far{seg, off};

    for (uint16_t row = 0; row < h; ++row) {
        if (inside_window(screen, w) && inside_window(far.off, w)) {
            if (to_screen)
                move_block(far.seg, far.off, DISPLAY_SEGMENT, screen, w);
            else
                move_block(DISPLAY_SEGMENT, screen, far.seg, far.off, w);
            screen = uint16_t(screen + w);
            far.off = uint16_t(far.off + w);
        } else {
            for (uint16_t i = 0; i < w; ++i) {
                if (to_screen)
                    mem_write(DISPLAY_SEGMENT, screen, mem_read(far.seg, far.off));
                else
                    mem_write(far.seg, far.off, mem_read(DISPLAY_SEGMENT, screen));
                if (++screen == 0)
                    next_bank();
                step_far(far);
            }
        }
        uint16_t before = screen;
        screen = uint16_t(screen + skip);
        if (screen < before)
            next_bank();
    }
}

void copy_from_screen_256(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                          uint16_t y2)
{
    copy_rectangle_256(false, seg, off, x1, y1, x2, y2);
}

void copy_to_screen_256(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                        uint16_t y2)
{
    copy_rectangle_256(true, seg, off, x1, y1, x2, y2);
}

// A 16-colour rectangle, plane 3 first, in whatever bank is mapped: the rectangle lies in one
// window. A row meeting the end of far memory's 64 KB, or of the window, goes byte by byte; the
// screen offset then wraps inside the window as the processor's would.
static void copy_rectangle_16(bool to_screen, uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1,
                              uint16_t x2, uint16_t y2)
{
    uint16_t n = uint16_t(x2 / 8 - x1 / 8 + 1);
    uint16_t h = uint16_t(y2 - y1 + 1);
    uint16_t first = uint16_t(y1 * picture.bytes_per_line + x1 / 8);
    if (to_screen) {
        port_out(SEQUENCER_INDEX, MAP_MASK);
    } else {
        port_out16(GRAPHICS_INDEX, make_word(0x00, GRAPHICS_MODE)); // read mode 0
        port_out(GRAPHICS_INDEX, READ_MAP_SELECT);
    }
    FarCursor far{seg, off};

    for (int plane = PLANES - 1; plane >= 0; --plane) {
        if (to_screen)
            port_out(SEQUENCER_DATA, uint8_t(1 << plane));
        else
            port_out(GRAPHICS_DATA, uint8_t(plane));
        uint16_t screen = first;
        for (uint16_t row = 0; row < h; ++row) {
            if (inside_window(screen, n) && inside_window(far.off, n)) {
                if (to_screen)
                    move_block(far.seg, far.off, DISPLAY_SEGMENT, screen, n);
                else
                    move_block(DISPLAY_SEGMENT, screen, far.seg, far.off, n);
                far.off = uint16_t(far.off + n);
            } else {
                uint16_t at = screen;
                for (uint16_t i = 0; i < n; ++i, ++at) {
                    if (to_screen)
                        mem_write(DISPLAY_SEGMENT, at, mem_read(far.seg, far.off));
                    else
                        mem_write(far.seg, far.off, mem_read(DISPLAY_SEGMENT, at));
                    step_far(far);
                }
            }
            screen = uint16_t(screen + picture.bytes_per_line);
        }
    }
}

void copy_from_screen_16(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                         uint16_t y2)
{
    copy_rectangle_16(false, seg, off, x1, y1, x2, y2);
}

void copy_to_screen_16(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                       uint16_t y2)
{
    copy_rectangle_16(true, seg, off, x1, y1, x2, y2);
}

// Maps bank b at A000h for reading and writing alike: the redraw reads each display byte to load
// the latches, so the read bank must be the one written.
void select_write_bank_16(uint8_t bank)
{
    write_bank_16 = bank;
    current_bank = bank;
    disable_interrupts();
    write_bank_registers(bank);
    enable_interrupts();
}

void next_write_bank_16()
{
    select_write_bank_16(uint8_t(write_bank_16 + 1));
}

// The bank registers of Tseng and Paradise sit behind the graphics controller's index, so the
// Bit Mask is chosen again after every bank change.
static void next_bank_keeping_bit_mask()
{
    next_write_bank_16();
    port_out(GRAPHICS_INDEX, BIT_MASK);
}

void draw_pixels_16(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
{
    uint16_t w = uint16_t(x2 - x1 + 1);
    uint16_t h = uint16_t(y2 - y1 + 1);
    uint16_t pitch = picture.screen_width / 8;
    uint32_t a = uint32_t(y1) * pitch + x1 / 8;
    uint16_t skip = uint16_t(pitch - (x2 + 1) / 8);
    uint8_t first_mask = uint8_t(0x80 >> (x1 & 7));
    select_write_bank_16(uint8_t(a / WINDOW_BYTES));
    uint16_t screen = uint16_t(a % WINDOW_BYTES);
    FarCursor far{seg, off};

    // Write mode 2: the low four bits written are the colour of every pixel the Bit Mask lets
    // through; the latches, loaded by a read, keep the byte's other pixels.
    port_out16(GRAPHICS_INDEX, make_word(0x02, GRAPHICS_MODE));
    port_out(GRAPHICS_INDEX, BIT_MASK);
    for (uint16_t row = 0; row < h; ++row) {
        uint8_t mask = first_mask;
        for (uint16_t i = 0; i < w; ++i) {
            port_out(GRAPHICS_DATA, mask);
            mem_read(DISPLAY_SEGMENT, screen);
            mem_write(DISPLAY_SEGMENT, screen, mem_read(far.seg, far.off));
            step_far(far);
            mask = uint8_t(mask >> 1);
            if (mask == 0) {
                mask = 0x80;
                if (++screen == 0)
                    next_bank_keeping_bit_mask();
            }
        }
        uint16_t before = screen;
        screen = uint16_t(screen + skip);
        if (screen < before)
            next_bank_keeping_bit_mask();
    }
}

static uint16_t view_width_bytes()
{
    return picture.view_width > 0 ? uint16_t(picture.view_width) : 0;
}

void read_line_256(uint16_t y, uint8_t* buffer)
{
    uint16_t n = view_width_bytes();
    uint32_t a = uint32_t(y) * n;
    current_bank = uint8_t(a / WINDOW_BYTES);
    select_bank();
    uint16_t screen = uint16_t(a % WINDOW_BYTES);
    if (inside_window(screen, n)) {
        mem_read_block(DISPLAY_SEGMENT, screen, buffer, n);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) {
        buffer[i] = mem_read(DISPLAY_SEGMENT, screen);
        if (++screen == 0)
            next_bank();
    }
}

// The common start of the 16-colour read-backs: the buffer cleared and the line's bank mapped,
// then read mode 0. Returns the line's offset in the window.
static uint16_t start_plane_read(uint16_t y, uint8_t* buffer, uint16_t n)
{
    memset(buffer, 0, view_width_bytes());
    uint32_t a = uint32_t(y) * n;
    current_bank = uint8_t(a / WINDOW_BYTES);
    select_bank();
    port_out16(GRAPHICS_INDEX, make_word(0x00, GRAPHICS_MODE));
    return uint16_t(a % WINDOW_BYTES);
}

// n bytes of one plane. The Read Map Select is written with its index each time, since the bank
// registers of Tseng and Paradise move the graphics controller's index. A plane line that runs
// past the window (only in modes with more than 64 KB a plane and a line length that does not
// divide it) takes its end from the next bank, and the line's own bank is mapped again.
static void read_plane_bytes(uint16_t screen, uint8_t plane, uint8_t* to, uint16_t n)
{
    port_out16(GRAPHICS_INDEX, make_word(plane, READ_MAP_SELECT));
    if (screen + uint32_t(n) <= WINDOW_BYTES) {
        mem_read_block(DISPLAY_SEGMENT, screen, to, n);
        return;
    }
    uint32_t first_part = WINDOW_BYTES - screen;
    mem_read_block(DISPLAY_SEGMENT, screen, to, first_part);
    next_bank();
    port_out16(GRAPHICS_INDEX, make_word(plane, READ_MAP_SELECT));
    mem_read_block(DISPLAY_SEGMENT, 0, to + first_part, n - first_part);
    --current_bank;
    select_bank();
}

void read_line_planes(uint16_t y, uint8_t* buffer, uint16_t planes)
{
    uint16_t n = view_width_bytes() / 8;
    uint16_t screen = start_plane_read(y, buffer, n);
    for (uint16_t p = 0; p < planes && p < PLANES; ++p)
        read_plane_bytes(screen, uint8_t(p), buffer + p * n, n);
}

void read_line_plane(uint16_t y, uint8_t* buffer, uint16_t plane)
{
    uint16_t n = view_width_bytes() / 8;
    uint16_t screen = start_plane_read(y, buffer, n);
    read_plane_bytes(screen, uint8_t(plane % PLANES), buffer, n);
}

void read_line_pixels_16(uint16_t y, uint8_t* buffer, uint16_t planes)
{
    uint16_t n = view_width_bytes() / 8;
    static_assert(PLANE_LINE_SIZE * 8 > 0x7FFF, "a plane line of the widest view fits");
    uint8_t plane_line[PLANE_LINE_SIZE];
    uint16_t screen = start_plane_read(y, buffer, n);
    for (uint16_t p = 0; p < planes && p < PLANES; ++p) {
        read_plane_bytes(screen, uint8_t(p), plane_line, n);
        uint8_t value = uint8_t(1 << p);
        for (uint16_t j = 0; j < n; ++j) {
            uint8_t bits = plane_line[j];
            if (bits == 0)
                continue;
            uint8_t* pixels = buffer + 8 * j;
            for (int k = 0; k < 8; ++k)
                if (bits & (0x80 >> k))
                    pixels[k] |= value;
        }
    }
}

void pack_bit_plane(uint8_t mask, const uint8_t* source, uint8_t* dest)
{
    uint8_t bit = 0x80;
    *dest = 0;
    for (uint16_t i = 0; i < picture.fit_width; ++i) {
        if (source[i] & mask)
            *dest |= bit;
        bit = uint8_t(bit >> 1);
        if (bit == 0) {
            bit = 0x80;
            *++dest = 0;
        }
    }
}
