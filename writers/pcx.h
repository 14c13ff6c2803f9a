// ZSoft PCX output, version 5, run-length packed.
#pragma once
#include <cstdint>

int16_t save_pcx(const char* base_name);
