// The one routine through which the front ends load and show pictures.
#pragma once
#include <cstdint>

enum ShowKind : uint16_t {
    SHOW_DIRECT = 0,
    SHOW_TO_MEMORY = 1,
    SHOW_FROM_MEMORY = 2,
    SHOW_INFO = 3,
    SHOW_MODE_UP = 4,
    SHOW_MODE_DOWN = 5,
};

using ShowFunction = int16_t (*)(const char* path, ShowKind kind);

int16_t show_picture(const char* path, ShowKind kind);
extern bool far_picture_held; // a SHOW_TO_MEMORY picture waits for its SHOW_FROM_MEMORY
const char* file_extension(const char* name);
