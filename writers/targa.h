// Targa 16 output, uncompressed.
#pragma once
#include <cstdint>

int16_t save_targa(const char* base_name);

// The 16-bit pixel word of one palette entry (three 8-bit components).
uint16_t targa_pixel(const uint8_t* rgb);
