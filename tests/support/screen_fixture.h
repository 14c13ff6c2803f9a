// Helpers for the writers' tests: what a saved picture should show, independent readers of the
// written files, and a low limit on the size of files this process may write (a full disk).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/painted_screen.h"

// The RGB triples the screen shows for the top-left width x height pixels of `pattern`.
std::vector<uint8_t> shown_rgb(const PixelPattern& pattern, uint16_t width, uint16_t height);

// A picture file read by an outside tool: the command's PPM output on standard output
// (ImageMagick "convert F ppm:-", netpbm "pcxtoppm F"), or Pillow's RGB conversion.
struct ReadBack {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
ReadBack read_with_ppm_tool(const std::string& command_before_path, const std::string& path,
                            const std::string& after_path = "");
ReadBack read_with_pillow(const std::string& path);

// While it lives, files written by this process stop growing at `bytes` (SIGXFSZ ignored), so
// that writes past it come back short, as on a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    unsigned long kept_soft, kept_hard;
};

std::vector<uint8_t> file_bytes(const std::string& path);
bool file_exists(const std::string& path);
