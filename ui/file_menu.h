// The menu of matching files.
#pragma once
#include <cstdint>

#include "loader/show_picture.h"

int16_t file_menu(char* spec, ShowFunction show);
