// IFF ILBM (Deluxe Paint II) output, ByteRun1 packed.
#pragma once
#include <cstdint>

int16_t save_ilbm(const char* base_name);
