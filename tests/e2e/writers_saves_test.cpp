// The save keys of the viewing loop, run headless on a picture of the project's own: every file
// written is read back by an outside reader and compared with the picture's colours; a full disk
// and an unwritable directory end the save, not the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

// What the screen shows for each pixel of the picture: the table's colour in a 256-colour mode;
// in a 16-colour mode the colour's EGA quantisation, each level 0-3 shown as 0, 85, 170, 255.
std::vector<uint8_t> expected_rgb(const Bytes& table, const Bytes& pixels, bool ega)
{
    std::vector<uint8_t> rgb;
    for (uint8_t v : pixels)
        for (int c = 0; c < 3; ++c) {
            const uint8_t component = table[3 * v + c];
            rgb.push_back(ega ? uint8_t(85 * (component / 64)) : component);
        }
    return rgb;
}

struct SaveRun {
    const char* name;
    std::vector<std::string> switches;
    uint16_t width, height;
    int colours;
};
const SaveRun SAVE_RUNS[] = {
    {"vga", {}, 320, 200, 256},
    {"ega", {"/E"}, 640, 350, 16},
};
class SaveKeys : public testing::TestWithParam<SaveRun> {};

// A picture of the run's size and colours, one image of a pattern that `seed` varies.
GifFile write_patterned_picture(const std::string& path, const SaveRun& c, int seed)
{
    GifFile gif;
    gif.width = c.width;
    gif.height = c.height;
    gif.global_table = spread_table(c.colours);
    GifImage image;
    image.width = c.width;
    image.height = c.height;
    image.pixels = pattern_pixels(c.width, c.height, c.colours, seed);
    gif.images.push_back(image);
    write_bytes(path, make_gif(gif));
    return gif;
}

TEST_P(SaveKeys, WriteFilesThatOutsideReadersShowAsThePicture)
{
    const SaveRun& c = GetParam();
    const std::string dir = scratch_directory(std::string("writer_saves_") + c.name);
    const GifFile gif = write_patterned_picture(dir + "/PIC.GIF", c, 5);
    const GifImage& image = gif.images[0];

    // One save a run, so that each file is checked on its own.
    // PIC.GIF exists, so the GIF saves are given new names.
    struct Save {
        const char* keys;
        const char* file;
        const char* reader;
    };
    const Save saves[] = {
        {"Z{Enter}", "PIC.PCX", "pcxtoppm"},
        {"Zn{Enter}", "PIC.PCX", "Pillow"}, // N: the file of the run before is overwritten
        {"GyPLAIN{Enter}{Enter}", "PLAIN.GIF", "Pillow"},
        {"IyINTER{Enter}{Enter}", "INTER.GIF", "ImageMagick"},
        {"D{Enter}", "PIC.LBM", "ilbmtoppm"},
    };
    const std::vector<uint8_t> expected =
        expected_rgb(gif.global_table, image.pixels, c.colours == 16);
    for (const Save& save : saves) {
        SCOPED_TRACE(std::string(save.file) + " by " + save.reader);
        std::vector<std::string> args = {"--headless", "--keys", save.keys};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.push_back("PIC.GIF");
        ASSERT_EQ(run_lumo(args, dir).exit_code, 0);
        const std::string path = dir + "/" + save.file;
        const std::string reader = save.reader;
        const ReadBack back = reader == "Pillow" ? read_with_pillow(path)
                              : reader == "ImageMagick"
                                  ? read_with_ppm_tool("convert", path, "-depth 8 ppm:-")
                                  : read_with_ppm_tool(reader, path);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_TRUE(back.rgb == expected);
    }
}

// The first save's report stays over the picture; a second save in the same view still holds
// the picture under it.
TEST_P(SaveKeys, ASecondSaveHoldsThePictureNotTheFirstReport)
{
    const SaveRun& c = GetParam();
    const std::string dir = scratch_directory(std::string("writer_two_saves_") + c.name);
    const GifFile gif = write_patterned_picture(dir + "/PIC.GIF", c, 3);
    const GifImage& image = gif.images[0];

    std::vector<std::string> args = {"--headless", "--keys", "ZTGySECOND{Enter}{Enter}"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back("PIC.GIF");
    ASSERT_EQ(run_lumo(args, dir).exit_code, 0);
    const ReadBack back = read_with_pillow(dir + "/SECOND.GIF");
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(back.rgb == expected_rgb(gif.global_table, image.pixels, c.colours == 16));
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveKeys, testing::ValuesIn(SAVE_RUNS),
                         [](const auto& info) { return std::string(info.param.name); });

void write_picture(const std::string& path)
{
    GifFile gif;
    gif.width = 320;
    gif.height = 200;
    gif.global_table = spread_table(256);
    GifImage image;
    image.width = 320;
    image.height = 200;
    image.pixels = pattern_pixels(320, 200, 256, 9);
    gif.images.push_back(image);
    write_bytes(path, make_gif(gif));
}

// With the size of files limited the save's writes come back short: the save reports it and
// waits for a key, the partial file is gone, and the viewer goes on.
TEST(SaveKeys, AFullDiskLeavesNoPartialFile)
{
    const std::string dir = scratch_directory("writer_saves_full");
    write_picture(dir + "/PIC.GIF");
    const std::string command = "ulimit -f 8; trap '' XFSZ; exec '" + lumo_binary() +
                                "' --headless --keys 'Z{Enter}D{Enter}{Enter}' PIC.GIF";
    const LumoRun run = run_lumo({"-c", command}, dir, "/bin/bash");
    EXPECT_EQ(run.exit_code, 0); // the Enter after each failure was taken by its wait
    EXPECT_FALSE(file_exists(dir + "/PIC.PCX"));
    EXPECT_FALSE(file_exists(dir + "/PIC.LBM"));
}

TEST(SaveKeys, AnUnwritableDirectoryIsReportedAndTheProgramGoesOn)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the super-user may write into any directory";
    const std::string dir = scratch_directory("writer_saves_locked");
    write_picture(dir + "/PIC.GIF");
    chmod(dir.c_str(), 0555);
    const LumoRun run = run_lumo({"--headless", "--keys", "Z{Enter}{Enter}", "PIC.GIF"}, dir);
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(file_exists(dir + "/PIC.PCX"));
}
} // namespace
