// PC Paint / Pictor PIC output.
#pragma once
#include <cstdint>

int16_t save_pictor(const char* base_name);
