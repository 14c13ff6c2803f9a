// ColoRix and EGA Paint SCx output.
#pragma once
#include <cstdint>

int16_t save_colorix(const char* base_name);
