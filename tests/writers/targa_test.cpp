/*
 * Tests the Targa writer, then checks how four writers behave when a file cannot be written. Targa
 * saves are compared with the expected header and, through Pillow, with the painted colours at 5
 * bits per component. The failure tests run the Targa, Dr. Halo, Pictor and Colorix savers through
 * one table and one test body, which works because they share a signature. A file size limit or a
 * directory of the same name makes the write fail.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "base/picture_state.h"
#include "platform/machine.h"
#include "platform/runtime_library.h"
#include "tests/support/layout_readers.h"
#include "tests/support/painted_screen.h"
#include "tests/support/screen_fixture.h"
#include "writers/colorix.h"
#include "writers/halo.h"
#include "writers/pc_paint.h"
#include "writers/targa.h"

namespace {

struct PixelCase {
    uint8_t rgb[3];
    uint16_t word;
};
// Each component loses its low three bits, and red goes to the top: 8, 16, 24 become 1, 2, 3, and
// 1 << 10 | 2 << 5 | 3 is 0443h. Values below 8 vanish, so 7, 7, 7 is black.
const PixelCase PIXEL_CASES[] = {
    {{255, 255, 255}, 0x7FFF}, {{8, 16, 24}, 0x0443}, {{7, 7, 7}, 0x0000},
    {{0, 0, 170}, 0x0015},     {{255, 0, 0}, 0x7C00}, {{0, 255, 0}, 0x03E0},
};

TEST(TargaPixel, CutsEachComponentToFiveBits)
{
    for (const PixelCase& c : PIXEL_CASES) {
        SCOPED_TRACE(testing::Message()
                     << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]));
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
    // The data is not packed: 18 header bytes and two bytes per pixel, with nothing after them.
    ASSERT_EQ(file.size(), 18u + 2u * w * h);
    // Type 2 is uncompressed true colour, and 16 is the bits per pixel. The last byte, 0, puts the
    // origin at the bottom left, so lines are stored from the bottom up.
    const uint8_t header[18] = {0,          0,
                                2,          0,
                                0,          0,
                                0,          0,
                                0,          0,
                                0,          0,
                                uint8_t(w), uint8_t(w >> 8),
                                uint8_t(h), uint8_t(h >> 8),
                                16,         0};
    EXPECT_TRUE(std::equal(header, header + 18, file.begin()));
    uint8_t rgb[3];
    shown_colour(pattern(0, uint16_t(h - 1)), rgb); // the bottom-left pixel comes first
    EXPECT_EQ(file[18] | file[19] << 8, targa_pixel(rgb));

    const std::vector<uint8_t> ppm =
        command_output("/usr/bin/python3 -c \"import sys; from PIL import Image; "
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

} // namespace

namespace {

struct FailureCase {
    const char* name;
    int16_t (*save)(const char* base_name);
    // The test itself uses this name only when a directory has to take its place; in the other
    // rows it tells the reader which file the limit hits.
    const char* file;         // the file that fails
    unsigned long file_limit; // 0: none
    bool name_is_directory;   // the output name is taken by a directory
};
// The limits choose the point of failure. 10 bytes cut the 18-byte Targa header, while 5000 let it
// through and stop the pixels. For Dr. Halo, 100 stops the 2048-byte palette file, and 3000 lets
// it pass whole so that the CUT file fails.
const FailureCase FAILURE_CASES[] = {
    {"TargaHeader", save_targa, "PIC.TGA", 10, false},
    {"TargaData", save_targa, "PIC.TGA", 5000, false},
    {"TargaCannotCreate", save_targa, "PIC.TGA", 0, true},
    {"PaletteFile", save_dr_halo, "PIC.PAL", 100, false},
    {"CutData", save_dr_halo, "PIC.CUT", 3000, false},
    {"CutCannotCreate", save_dr_halo, "PIC.CUT", 0, true},
    {"PictorHeader", save_pictor, "PIC.PIC", 100, false},
    {"PictorBlocks", save_pictor, "PIC.PIC", 9000, false},
    {"PictorCannotCreate", save_pictor, "PIC.PIC", 0, true},
    {"ColorixHeader", save_colorix, "PIC.SCI", 100, false},
    {"ColorixData", save_colorix, "PIC.SCI", 5000, false},
};

class SaveFailure : public testing::TestWithParam<FailureCase> {};

// A save that cannot be written reports it, waits for one key and leaves no file of its own:
// not even the Dr. Halo palette file, when the cut file fails.
TEST_P(SaveFailure, WaitsForAKeyAndLeavesNoPartialFile)
{
    const FailureCase& c = GetParam();
    InScratchDirectory dir(std::string("fail_") + c.name);
    show_painted_picture({true, 0}, 320, 200, mixed_pattern(256));
    // The relative name works because the scratch directory is the current one. The directory must
    // exist before the save tries to create its file.
    if (c.name_is_directory)
        std::filesystem::create_directory(c.file);
    set_key_script("XY");
    int16_t result;
    {
        // A limit of 0 in the table becomes no limit, so rows that fail on the name run through
        // the same code. The block lifts the limit again before the checks.
        FileSizeLimit limit(c.file_limit ? c.file_limit : RLIM_INFINITY);
        result = c.save("PIC");
    }
    // The failure has already been reported on the screen, so the saver returns 0 as it does after
    // a success.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(console_getch(), 'Y') << "one key is taken";
    if (c.name_is_directory) {
        EXPECT_TRUE(std::filesystem::is_directory(c.file));
    }
    // Counts all entries left in the scratch directory. Only the directory made by the test may
    // remain, so in CutCannotCreate the finished PIC.PAL must have been removed again.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}),
              c.name_is_directory ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveFailure, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
