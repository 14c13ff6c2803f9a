/*
 * Supplies the two sides of a writer's test: the colours a pattern should show and the colours an
 * outside program reads from the saved file. Both readers run a shell command and take its PPM
 * output apart, Pillow by way of a short script that prints a PPM itself.
 */
#include "tests/support/screen_fixture.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

std::vector<uint8_t> shown_rgb(const PixelPattern& pattern, uint16_t width, uint16_t height)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * height * 3);
    for (uint16_t y = 0; y < height; ++y)
        for (uint16_t x = 0; x < width; ++x) {
            uint8_t colour[3];
            shown_colour(pattern(x, y), colour);
            rgb.insert(rgb.end(), colour, colour + 3);
        }
    return rgb;
}

ReadBack read_with_ppm_tool(const std::string& command_before_path, const std::string& path,
                            const std::string& after_path)
{
    ReadBack result;
    // The tool's error text is dropped; output that is not a PPM leaves ok false.
    const std::vector<uint8_t> ppm =
        command_output(command_before_path + " '" + path + "' " + after_path + " 2>/dev/null");
    result.ok = parse_ppm(ppm, result.width, result.height, result.rgb);
    return result;
}

ReadBack read_with_pillow(const std::string& path)
{
    // The script goes to the shell in double quotes, so its Python strings use single ones.
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "sys.stdout.buffer.write(b'P6 %d %d 255\\n' % im.size + im.tobytes())\n";
    return read_with_ppm_tool("/usr/bin/python3 -c \"" + script + "\"", path);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    kept_soft = limit.rlim_cur;
    kept_hard = limit.rlim_max;
    // The default action of this signal would end the test process at the first write past the
    // limit.
    signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered, because an ordinary process cannot raise a lowered hard
    // limit again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    limit.rlim_cur = kept_soft;
    limit.rlim_max = kept_hard;
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool file_exists(const std::string& path)
{
    return std::filesystem::exists(path);
}
