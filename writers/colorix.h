// ColoRix and EGA Paint SCx output.
#pragma once
#include <cstdint>

int16_t save_colorix(const char* base_name);

// The extension for a save: EGA Paint (".SCR", ".SCP") only when asked for and possible.
const char* colorix_extension(bool ega_paint);
