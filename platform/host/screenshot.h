// PNG of the emulated screen at the mode's native resolution (text mode 640 x 400).
#pragma once
#include <string>

// False (with a line on stderr) when the file cannot be written.
bool write_screen_png(const std::string& file);
