// The VGA console fonts of a Linux host: Lat15-VGA8, -VGA14 and -VGA16 of console-setup, each
// a gzip file.
#include "platform/host/host_fonts.h"

#include <zlib.h>

namespace {

constexpr uint32_t MAX_FONT_FILE = 1 << 20;
constexpr uint32_t FONT_READ_STEP = 8192; // a console font unpacks to 4 to 6 KB
const char* const FONT_DIRECTORY = "/usr/share/consolefonts/";

bool read_gz(const std::string& path, std::vector<uint8_t>& data)
{
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return false;
    // The buffer grows a step at a time, so that a small font touches only the pages it fills.
    size_t held = 0;
    int got = 0;
    do {
        data.resize(held + FONT_READ_STEP);
        got = gzread(file, data.data() + held, FONT_READ_STEP);
        held += got > 0 ? size_t(got) : 0;
    } while (got == int(FONT_READ_STEP) && held < MAX_FONT_FILE);
    gzclose(file);
    data.resize(held);
    return got >= 0 && held > 0;
}

} // namespace

bool host_console_font(uint8_t height, std::vector<uint8_t>& data, std::string& source)
{
    source = FONT_DIRECTORY + ("Lat15-VGA" + std::to_string(height) + ".psf.gz");
    data.clear();
    return read_gz(source, data);
}
