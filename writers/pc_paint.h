// PC Paint / Pictor PIC output.
#pragma once
#include <cstdint>

#include "writers/writer.h"

constexpr uint16_t PICTOR_BLOCK_DATA = 8000; // unpacked bytes of a full block

int16_t save_pictor(const char* base_name);

// The marker byte of a block: the value met least often in its n bytes, the lowest on a tie.
uint8_t pictor_marker(const uint8_t* data, uint16_t n);

// Packs n bytes with the marker: a run of more than 2 equal bytes, and every marker byte, as
// marker, count, value (count 1 to 255) or marker, 0, count (16 bits), value; other bytes as
// they are. Returns the packed size; packed holds n + 2 x (the marker's count) + 4 bytes.
uint16_t pack_pictor_bytes(const uint8_t* data, uint16_t n, uint8_t marker, uint8_t* packed);

// Packs one block and writes its 5-byte header (packed size + 5, n, marker) and the packed
// bytes to the output file. Returns the packed size, or ERR_FILE.
int16_t pack_pictor_block(WriterState& state, const uint8_t* data, uint16_t n);
