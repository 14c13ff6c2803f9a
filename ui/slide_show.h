// Single-file mode and the slide show driven by a command file.
#pragma once
#include <cstdint>

#include "loader/show_picture.h"

int16_t show_one_file(const char* name, ShowFunction show);
int16_t run_slide_file(const char* name, ShowFunction show);
