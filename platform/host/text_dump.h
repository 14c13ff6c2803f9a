// Dumps of the screen for key scripts: the text buffer's characters as UTF-8, its attributes as
// hex, and the mode on the screen as one line.
#pragma once
#include <cstdint>
#include <string>

// 25 lines of 80 characters, each line ended by "\n".
bool write_text_dump(const std::string& file);
// 25 lines of 80 two-digit upper-case hex bytes separated by one blank, each ended by "\n".
bool write_attribute_dump(const std::string& file);

// The mode on the screen as one line, "640x480x256\n" or "80x25 text\n".
bool write_mode_line(const std::string& file);

// Appends a code point of the Basic Multilingual Plane to `out` as UTF-8 (the terminal uses it
// too).
void put_utf8(std::string& out, uint32_t code);
