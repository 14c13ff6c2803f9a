// GIF87a output, plain or interlaced.
#pragma once
#include <cstdint>

int16_t save_gif(const char* base_name, bool interlaced);
