// IFF ILBM (Deluxe Paint II) output, ByteRun1 packed.
#pragma once
#include <cstdint>

constexpr uint16_t BYTERUN1_MAX = 127; // bytes in one run or one literal group

int16_t save_ilbm(const char* base_name);

// Packs a plane row of `count` bytes with ByteRun1 into `packed`, which needs room for 2 x count
// bytes. Returns the number of packed bytes.
uint16_t pack_byterun1(const uint8_t* row, uint8_t* packed, uint16_t count);
