// F1 to F10: colour balance, contrast and brightness of the picture on the screen.
#pragma once
#include <cstdint>

void adjust_palette(uint8_t scan_code);
