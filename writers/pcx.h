// ZSoft PCX output, version 5, run-length packed.
#pragma once
#include <cstdint>

constexpr uint16_t PCX_HEADER_SIZE = 128;
constexpr uint16_t PCX_MAX_RUN = 63;

int16_t save_pcx(const char* base_name);

// Packs `planes` planes of `bytes_per_plane` bytes each, stored one after another in `line`, into
// `packed` (room for 2 x planes x bytes_per_plane bytes); a run never crosses from one plane into
// the next. Returns the number of packed bytes.
uint16_t pack_pcx_line(const uint8_t* line, uint8_t* packed, uint16_t bytes_per_plane,
                       uint16_t planes);
