#include <gtest/gtest.h>

#include "loader/picture_state.h"
#include "platform/machine.h"
#include "tests/support/layout_readers.h"
#include "tests/support/painted_screen.h"
#include "writers/targa.h"

namespace {

struct PixelCase {
    uint8_t rgb[3];
    uint16_t word;
};
const PixelCase PIXEL_CASES[] = {
    {{255, 255, 255}, 0x7FFF}, {{8, 16, 24}, 0x0443}, {{7, 7, 7}, 0x0000},
    {{0, 0, 170}, 0x0015},     {{255, 0, 0}, 0x7C00}, {{0, 255, 0}, 0x03E0},
};

TEST(TargaPixel, CutsEachComponentToFiveBits)
{
    for (const PixelCase& c : PIXEL_CASES) {
        SCOPED_TRACE(testing::Message() << int(c.rgb[0]) << "," << int(c.rgb[1]) << ","
                                        << int(c.rgb[2]));
        EXPECT_EQ(targa_pixel(c.rgb), c.word);
    }
}

struct TargaCase {
    const char* name;
    PaintedMode mode;
    uint16_t pic_width, pic_height;
    bool zoomed;
};
const TargaCase TARGA_CASES[] = {
    {"Colours256Narrow", {true, 2}, 333, 121, false},
    {"Colours256AcrossBanks", {true, 3}, 800, 600, false},
    {"Colours16Narrow", {false, 1}, 301, 170, false},
    {"Colours16Whole", {false, 0}, 640, 350, false},
    {"Colours256Zoomed", {true, 2}, 300, 90, true},
    {"Colours16Zoomed", {false, 1}, 250, 100, true},
};

class TargaSave : public testing::TestWithParam<TargaCase> {};

// Pillow reads the file back; every pixel must show the colour of the screen it came from, cut to
// 5 bits (Pillow widens 5 bits back to 8 by repeating the top bits).
TEST_P(TargaSave, PillowReadsTheScreenBack)
{
    const TargaCase& c = GetParam();
    const uint16_t colours = c.mode.mode_256 ? 256 : 16;
    const PixelPattern pattern = mixed_pattern(colours);
    InScratchDirectory dir(std::string("targa_") + c.name);
    show_painted_picture(c.mode, c.pic_width, c.pic_height, pattern, 9, c.zoomed);
    const uint16_t w = c.pic_width, h = c.pic_height;
    ASSERT_EQ(save_targa("PICTURE"), 0);

    const std::vector<uint8_t> file = read_whole_file(dir.path + "/PICTURE.TGA");
    ASSERT_EQ(file.size(), 18u + 2u * w * h);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8),
                                uint8_t(h), uint8_t(h >> 8), 16, 0};
    EXPECT_TRUE(std::equal(header, header + 18, file.begin()));
    uint8_t rgb[3];
    shown_colour(pattern(0, uint16_t(h - 1)), rgb);  // the bottom-left pixel comes first
    EXPECT_EQ(file[18] | file[19] << 8, targa_pixel(rgb));

    const std::vector<uint8_t> ppm = command_output(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PPM')\" " +
        dir.path + "/PICTURE.TGA");
    int width = 0, height = 0;
    std::vector<uint8_t> read;
    ASSERT_TRUE(parse_ppm(ppm, width, height, read));
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    int wrong = 0;
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x) {
            shown_colour(pattern(x, y), rgb);
            const uint8_t* got = &read[(size_t(y) * w + x) * 3];
            for (int k = 0; k < 3; ++k)
                if (got[k] >> 3 != rgb[k] >> 3 && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " component " << k << ": "
                                  << int(got[k]) << " for " << int(rgb[k]);
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TargaSave, testing::ValuesIn(TARGA_CASES),
                         [](const testing::TestParamInfo<TargaCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
