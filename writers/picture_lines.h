// The saved picture as the Targa, Dr. Halo, PC Paint/Pictor and ColoRix writers read it back from
// display memory: line y of the picture at its own size, whether or not x2 zoom is on.
#pragma once
#include <cstdint>

// Lines of the saved picture: max_lines, or under x2 zoom in a 16-colour mode, where display
// memory holds every line twice, half of them.
uint16_t picture_line_count();

// Bytes that a line buffer must hold for the reads below: one whole screen line.
uint16_t picture_line_size();

// The first fit_width bytes of buffer become the pixel values of picture line y: palette
// indexes in 256-colour modes, 0 to 15 in 16-colour modes.
void read_picture_pixels(uint16_t y, uint8_t* buffer);

// The first (fit_width + 7) / 8 bytes of buffer become plane `plane` of picture line y, leftmost
// pixel in bit 7, the bits past fit_width 0.
void read_picture_plane(uint16_t y, uint8_t* buffer, uint16_t plane);

// The first screen_width / 8 bytes of buffer become plane `plane` of screen line y, as the
// screen shows it (16-colour modes).
void read_screen_plane(uint16_t y, uint8_t* buffer, uint16_t plane);
