// Reading pixel values off the rendered screen, independently of the program's own read-backs:
// every pixel value is given a colour of its own, and the rendered colour names the value.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"

// Palette registers 0-15 := 0-15 and DAC entry i := a colour no other entry has.
void load_probe_colours();

// Pixel values of the whole rendered screen, row after row; -1 where no probe colour matches.
std::vector<int> rendered_pixel_values(int* width, int* height);

// Sets the mode of a mode entry through the video BIOS.
void set_mode_of(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// A far block from DOS of at least bytes bytes; fails the test when DOS has none.
uint16_t far_block(uint32_t bytes);

// Test names for a table of chip sets: "tseng", "paradise", "video7".
std::string chip_set_name(const testing::TestParamInfo<ChipSet>& info);
