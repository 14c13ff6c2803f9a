// Dr. Halo CUT picture and PAL palette output.
#pragma once
#include <cstdint>

int16_t save_dr_halo(const char* base_name);
