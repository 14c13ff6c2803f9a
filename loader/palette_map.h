// Mapping a GIF colour table onto the DAC or onto 16 EGA colours.
#pragma once
#include <cstdint>

uint16_t map_palette(const uint8_t* table, uint16_t count);
uint16_t nearest_colors(uint16_t n, uint8_t* map, const uint8_t* source, const uint8_t* target);
void ega_components(uint8_t colour, uint8_t* levels);
