// Fixtures of the menu, viewer and slide-show runs: pictures whose rows tell where they are,
// headless runs with a key script, and the text and attribute dumps they leave.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_output.h"
#include "tests/support/app_run.h"

// A GIF87a of width x height whose row y has colour (y + first) mod colours in every pixel, so
// a row on the screen tells which picture row it is. 16 or 256 colours.
void write_row_picture(const std::string& path, int width, int height, int colours, int first);

// lumo --headless --keys KEYS ARGS, run in directory dir.
LumoRun run_with_keys(const std::string& dir, const std::string& keys,
                      const std::vector<std::string>& args = {});

// A {text:} dump as 25 strings of 80 characters (characters outside ASCII as '?'), and an
// {attrs:} dump as 25 rows of 80 bytes. Empty when the file is missing.
std::vector<std::string> read_text_dump(const std::string& path);
std::vector<std::vector<uint8_t>> read_attr_dump(const std::string& path);

// A screenshot's row y as pixels; empty when the shot is missing or shorter.
std::vector<uint32_t> shot_row(const std::string& path, int y);
bool read_shot(const std::string& path, ScreenImage& image);
