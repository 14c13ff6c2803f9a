// The viewing command loop.
#pragma once
#include <cstdint>

#include "loader/show_picture.h"

constexpr int BASE_NAME_SIZE = 24;

void make_base_name(const char* path, char* base_name);  // base_name holds BASE_NAME_SIZE
int16_t view_picture(const char* path, int16_t width, ShowFunction show);
