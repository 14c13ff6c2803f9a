// Runs of the lumo binary for end-to-end tests, and the PNG screenshots they leave.
#pragma once
#include <string>
#include <vector>

#include "platform/display_output.h"

struct LumoRun {
    int exit_code = -1; // the process's exit status, or -1 when it did not exit normally
    std::string out;    // what it wrote to standard output
};

// $LUMO_BIN, else the binary in the build tree.
std::string lumo_binary();

// Runs binary (lumo_binary() when empty) with args in directory cwd (the test's when empty).
LumoRun run_lumo(const std::vector<std::string>& args, const std::string& cwd = "",
                 const std::string& binary = "");

// Reads a PNG into pixels 0x00RRGGBB; false when the file is missing or not a PNG.
bool read_png(const std::string& path, ScreenImage& image);

// Whole file as bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
