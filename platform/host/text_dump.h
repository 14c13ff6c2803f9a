// Dumps of the colour text buffer: characters as UTF-8, attributes as hex.
#pragma once
#include <cstdint>
#include <string>

// 25 lines of 80 characters, each line ended by "\n".
bool write_text_dump(const std::string& file);
// 25 lines of 80 two-digit upper-case hex bytes separated by one blank, each ended by "\n".
bool write_attribute_dump(const std::string& file);

// Appends a code point of the Basic Multilingual Plane to `out` as UTF-8 (the terminal uses it
// too).
void put_utf8(std::string& out, uint32_t code);
