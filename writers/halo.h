// Dr. Halo CUT picture and PAL palette output.
#pragma once
#include <cstdint>

#include "writers/writer.h"

int16_t save_dr_halo(const char* base_name);

// Lays out the whole palette file for `colours` entries of palette (8-bit triples) in file:
// the header, then the entries in 512-byte blocks, none across a block end; returns its size
// (512 for 16 colours, 2048 for 256).
uint16_t build_pal_file(uint8_t* file, uint16_t colours, const uint8_t* palette);

// Packs one line of width pixels: the count word n, then n bytes of runs (80h + k, value) and
// literal groups (k, k values) ending with 0. Returns n + 2. packed holds 2 x width + 3 bytes.
uint16_t pack_cut_bytes(const uint8_t* pixels, uint16_t width, uint8_t* packed);

// Packs one line and hands it to put_bytes; returns its result.
int16_t pack_cut_line(WriterState& state, const uint8_t* pixels, uint8_t* packed, uint16_t width);
