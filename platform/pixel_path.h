// The adapter's CPU pixel path, kept by platform/ as the registers are written, so that the
// accesses a 16-colour picture is drawn with take a few instructions each:
// - while the graphics controller's index rests on the Bit Mask (08h) and no port log runs, a
//   byte written to 3CFh is the new Bit Mask, kept spread over the four planes' bytes;
// - in a planar mode in read mode 0, a read at A000h or B000h loads the four latches from the
//   memory word behind the window and returns the plane Read Map Select names;
// - in write mode 2 with the function "replace" and all four planes in the Map Mask, a write
//   there gives the pixels the Bit Mask selects the colour in its low four bits, one bit per
//   plane, and the other pixels the latches.
// Only the adapter files and pc.h's inline port_out, mem_read and mem_write write it.
#pragma once
#include <cstddef>
#include <cstdint>

struct PixelPath {
    // The planar words the A000h window starts at, as the chip set's read and write banks
    // place it, refreshed whenever a bank register, the mode or the registers above change.
    // A window's word count is how far A000h and B000h reach into display memory from there,
    // at most the two windows, and 0 while that direction takes the general path, so one
    // compare admits an access. The counts and the change counter have types of their own, so
    // that a store into the planes or a count of a change leaves the compiler's copies of the
    // others standing.
    uint32_t* read_window;
    uint32_t* write_window;
    size_t read_words;
    size_t write_words;
    unsigned long long* generation; // counts writes into display memory, for the window
    uint32_t latch;                 // the four latches, plane p in byte p
    uint32_t bit_mask_planes;       // graphics controller 08h in each plane's byte
    uint8_t read_shift;             // Read Map Select x 8
    bool bit_mask_port;             // 3CFh reaches the Bit Mask, unlogged
};
extern PixelPath pixel_path;

// Write mode 2's colour: bit p becomes all of plane p's byte.
inline constexpr uint32_t COLOUR_PLANES[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};

// The word of the window behind A000h:off or B000h:off: off, or off + 64 K words. Any other
// segment turns (rotated right by 12 bits after A000h is taken away) into a number of two or
// more, so its word lies beyond the two windows that a window's word count is capped at.
constexpr uint32_t PLANE_WINDOW_WORDS = 0x20000; // A000h and B000h: 64 K words each
inline uint32_t plane_window_word(uint16_t seg, uint16_t off)
{
    uint32_t above = uint16_t(seg ^ 0xA000);
    uint32_t windows = uint16_t(above >> 12 | above << 4); // 0 for A000h, 1 for B000h
    return off + (windows << 16);
}
