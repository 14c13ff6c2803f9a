// The console fonts of the browser build: Lat15-VGA8, -VGA14 and -VGA16 of console-setup,
// unpacked when the page was built and preloaded with it into /fonts.
#include <cstdio>

#include "platform/host/host_fonts.h"

namespace {

constexpr size_t MAX_FONT_FILE = 1 << 20;
constexpr size_t FONT_READ_STEP = 8192; // a console font is 4 to 6 KB
const char* const FONT_DIRECTORY = "/fonts/";

bool read_file(const std::string& path, std::vector<uint8_t>& data)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    size_t held = 0;
    size_t got = 0;
    do {
        data.resize(held + FONT_READ_STEP);
        got = std::fread(data.data() + held, 1, FONT_READ_STEP, file);
        held += got;
    } while (got == FONT_READ_STEP && held < MAX_FONT_FILE);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    data.resize(held);
    return !failed && held > 0;
}

} // namespace

bool host_console_font(uint8_t height, std::vector<uint8_t>& data, std::string& source)
{
    source = FONT_DIRECTORY + ("Lat15-VGA" + std::to_string(height) + ".psf");
    data.clear();
    return read_file(source, data);
}
