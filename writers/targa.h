// Targa 16 output, uncompressed.
#pragma once
#include <cstdint>

int16_t save_targa(const char* base_name);
