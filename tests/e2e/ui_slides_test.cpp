// Slide shows from a command file and single pictures, run headless in virtual time.
#include <gtest/gtest.h>

#include <string>

#include "base/program_exit.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

struct SlideRun : testing::Test {
    std::string dir;
    std::string at(const std::string& file) const { return dir + "/" + file; }
    void make(const std::string& name, const std::string& commands)
    {
        dir = scratch_directory(name);
        write_row_picture(at("BIRD.GIF"), 100, 50, 16, 1);
        write_row_picture(at("CAT.GIF"), 100, 50, 16, 2);
        write_bytes(at("DEMO.SLD"), Bytes(commands.begin(), commands.end()));
    }
    uint32_t corner(const std::string& shot)
    {
        auto row = shot_row(at(shot), 0);
        return row.empty() ? 0xFFFFFFFF : row[0];
    }
    uint32_t colour(int first)
    {
        Bytes table = spread_table(16);
        return dac_rgb(table[size_t(first * 3)], table[size_t(first * 3 + 1)],
                       table[size_t(first * 3 + 2)]);
    }
};

TEST_F(SlideRun, CommandFileShowRunsUntilAKeyAndEndsInTextMode)
{
    make("ui_slides_show", "D 3\r\nBIRD.GIF\r\nCAT.GIF\r\n");
    // The first key poll comes when CAT has been decoded and its delay has passed: BIRD is on
    // the screen. The key arrives later and ends the show after the next picture is shown.
    LumoRun run =
        run_with_keys(dir, "{shot:first.png}{wait:4}x", {"/@DEMO", "--shot", at("end.png")});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(corner("first.png"), colour(1));
    ScreenImage end;
    ASSERT_TRUE(read_shot(at("end.png"), end));
    EXPECT_EQ(end.width, 640);
    EXPECT_EQ(end.height, 400) << "text mode after the show";
    EXPECT_NE(run.out.find("lumo - a picture viewer"), std::string::npos);
}

// A shot each virtual second: the waits run on while the show reads the clock in its delay, so
// each picture is on the screen for three of them, as it is for three real seconds.
TEST_F(SlideRun, EachPictureStaysItsDelayOnTheScriptsClock)
{
    make("ui_slides_clock", "D 3\r\nBIRD.GIF\r\nCAT.GIF\r\nFISH.GIF\r\n");
    write_row_picture(at("FISH.GIF"), 100, 50, 16, 3);
    std::string keys;
    for (int second = 1; second <= 12; second++)
        keys += "{wait:1}{shot:" + std::to_string(second) + ".png}";
    LumoRun run = run_with_keys(dir, keys + "x", {"/@DEMO"});
    EXPECT_EQ(run.exit_code, 0);
    const int firsts[] = {1, 2, 3, 1}; // BIRD, CAT, FISH, BIRD again
    for (int second = 1; second <= 12; second++) {
        SCOPED_TRACE(second);
        EXPECT_EQ(corner(std::to_string(second) + ".png"), colour(firsts[(second - 1) / 3]));
    }
}

TEST_F(SlideRun, MissingCommandFileIsNamed)
{
    make("ui_slides_missing", "BIRD.GIF\r\n");
    LumoRun run = run_with_keys(dir, "", {"/@nope"});
    EXPECT_EQ(run.exit_code, EXIT_SLIDE_FILE_MISSING);
    EXPECT_NE(run.out.find("Can't open NOPE.sld"), std::string::npos) << run.out;
}

TEST_F(SlideRun, CommandFileWithoutPicturesEndsAtOnce)
{
    make("ui_slides_empty", "D 4\r\n\r\n");
    LumoRun run = run_with_keys(dir, "", {"/@DEMO", "/R"});
    EXPECT_EQ(run.exit_code, uint8_t(-3)) << "File error, without waiting for a key";
}

TEST_F(SlideRun, SinglePictureWithKeepScreenEndsWithThePictureShown)
{
    make("ui_slides_one", "");
    LumoRun run = run_with_keys(dir, "", {"BIRD", "/R", "--shot", at("kept.png")});
    EXPECT_EQ(run.exit_code, 100) << "the width drawn";
    EXPECT_EQ(corner("kept.png"), colour(1));
}

} // namespace
