// Block moves between display memory and far memory, and the line read-backs of the writers.
#pragma once
#include <cstdint>

// Moves blocks between display and far memory and reads lines back, with separate calls for 256
// and 16 colours; no call returns a status.
void copy_from_screen_256(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                          uint16_t y2);
void copy_to_screen_256(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                        uint16_t y2);
void copy_from_screen_16(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                         uint16_t y2);
void copy_to_screen_16(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                       uint16_t y2);
void draw_pixels_16(uint16_t seg, uint16_t off, uint16_t x1, uint16_t y1, uint16_t x2,
                    uint16_t y2);

// No length goes with the buffer, so the caller must provide room for the whole line beforehand.
void read_line_256(uint16_t y, uint8_t* buffer);
void read_line_pixels_16(uint16_t y, uint8_t* buffer, uint16_t planes);
void read_line_planes(uint16_t y, uint8_t* buffer, uint16_t planes);
void read_line_plane(uint16_t y, uint8_t* buffer, uint16_t plane);
void pack_bit_plane(uint8_t mask, const uint8_t* source, uint8_t* dest);

// The parameter holds eight bits, so 256 would arrive as 0.
void select_write_bank_16(uint8_t bank);
// Takes no bank number, so its result depends on state left by earlier calls.
void next_write_bank_16();
