// The viewing loop run headless on pictures whose rows tell where they are: scrolling and its
// limits, the zoom and mode keys, V and the colour keys with Alt-F10.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

// The tests here share one scheme: a key script drives the viewer over a generated picture,
// {shot:...} entries in it save the screen between keys, and the saved screens are then compared
// with each other. Each test sets dir before it calls at() or shot(), since both build their paths
// from it.
struct ViewRun : testing::Test {
    std::string dir;
    std::string at(const std::string& file) const { return dir + "/" + file; }
    ScreenImage shot(const std::string& file)
    {
        ScreenImage image;
        // A shot that can't be read fails the test without ending it, so the caller goes on with
        // whatever image holds.
        EXPECT_TRUE(read_shot(at(file), image)) << file;
        return image;
    }
    // Copies one screen row out so that rows of different shots compare by value. y is not
    // checked: it must be below the image's height.
    static std::vector<uint32_t> row(const ScreenImage& image, int y)
    {
        auto begin = image.pixels.begin() + std::ptrdiff_t(y) * image.width;
        return std::vector<uint32_t>(begin, begin + image.width);
    }
    static std::string repeat(const std::string& key, int times)
    {
        std::string keys;
        for (int i = 0; i < times; i++)
            keys += key;
        return keys;
    }
};

// One screen mode to scroll in: the switches that select it, and a picture taller than its screen.
struct ScrollCase {
    const char* name;
    std::vector<std::string> args;
    int width, height, colours;
    int limit; // the last row that can be at the top of the screen
};
// The 16-colour limit comes from the window, not the picture: 65536 / 80 gives 819 whole rows, so
// the top stops at 339, though 1000 rows would allow 520.
const ScrollCase SCROLL_CASES[] = {
    // 640 x 480 x 256: 600 rows held, 120 below the screen.
    {"vga", {}, 320, 600, 256, 120},
    // 640 x 480 x 16: one 64 KB plane window holds 819 rows of 80 bytes.
    {"ega", {"/E"}, 640, 1000, 16, 819 - 480},
};

// The parameter is mixed in here and not in ViewRun, which the plain TEST_F tests also use.
class Scroll : public ViewRun, public testing::WithParamInterface<ScrollCase> {};
TEST_P(Scroll, OneStepIsOneLineAndTheLimitHolds)
{
    const ScrollCase& c = GetParam();
    dir = scratch_directory(std::string("ui_view_scroll_") + c.name);
    write_row_picture(at("TALL.GIF"), c.width, c.height, c.colours, 0);
    // Up moves the view towards the picture's end: five Ups put row 5 at the top, and two Downs
    // bring it back to row 3. A hundred page keys are meant to overshoot either end, so that the
    // limits stop them.
    std::string keys = "{shot:top.png}" + repeat("{Up}", 5) + "{shot:five.png}{Down}{Down}" +
                       "{shot:three.png}" + repeat("{PgUp}", 100) + "{shot:limit.png}{Up}" +
                       "{shot:still.png}" + repeat("{PgDn}", 100) + "{shot:back.png}{Enter}";
    std::vector<std::string> args = c.args;
    args.push_back("TALL.GIF");
    ASSERT_EQ(run_with_keys(dir, keys, args).exit_code, 0);
    ScreenImage top = shot("top.png"), five = shot("five.png"), three = shot("three.png");
    ScreenImage limit = shot("limit.png"), still = shot("still.png"), back = shot("back.png");
    // Rows up to 479 are read below, so a screen of another height ends the test here.
    ASSERT_EQ(top.height, 480);
    EXPECT_EQ(row(five, 0), row(top, 5));
    // The same shift seen at the bottom: screen row 474 after five steps is picture row 479.
    EXPECT_EQ(row(five, 474), row(top, 479));
    EXPECT_EQ(row(three, 0), row(top, 3));
    // The picture's row colours repeat every `colours` rows: compare where they cannot alias.
    int seen = c.limit % c.colours;
    EXPECT_EQ(row(limit, 0), row(top, seen));
    // For the 16-colour case 339 % 16 is 3, so row 3 must match and row 4 must not, which catches
    // a limit that is one row out.
    EXPECT_NE(row(limit, 0), row(top, seen + 1));
    EXPECT_EQ(still.pixels, limit.pixels) << "Up at the limit changes nothing";
    EXPECT_EQ(back.pixels, top.pixels);
}
// The case name becomes the end of the test's name, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Scroll, testing::ValuesIn(SCROLL_CASES),
                         [](const testing::TestParamInfo<ScrollCase>& info) {
                             return std::string(info.param.name);
                         });

// In a 16-colour mode every pixel becomes a 2 x 2 block.
TEST_F(ViewRun, ZoomDoublesANarrowPictureAndOneGivesItBack)
{
    dir = scratch_directory("ui_view_zoom");
    write_row_picture(at("SMALL.GIF"), 100, 60, 16, 0);
    std::string keys = "{shot:one.png}2{shot:two.png}1{shot:again.png}{Enter}";
    ASSERT_EQ(run_with_keys(dir, keys, {"/E", "SMALL.GIF"}).exit_code, 0);
    ScreenImage one = shot("one.png"), two = shot("two.png"), again = shot("again.png");
    // Both shots are indexed with the same x and y below, which needs one screen size for both.
    ASSERT_EQ(two.width, one.width);
    int wrong = 0;
    // The 100 x 60 picture covers 200 x 120 when doubled. Mismatches are counted, so a bad zoom
    // gives one failure and not thousands.
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 200; x++)
            wrong += two.pixels[size_t(y * two.width + x)] !=
                     one.pixels[size_t(y / 2 * one.width + x / 2)];
    EXPECT_EQ(wrong, 0) << "each pixel drawn as a 2 x 2 block";
    // Two blank screens would also count no wrong pixels; this shows that the key changed
    // something.
    EXPECT_NE(two.pixels, one.pixels);
    EXPECT_EQ(again.pixels, one.pixels);
}

TEST_F(ViewRun, PlusAndMinusStepThroughTheModes)
{
    dir = scratch_directory("ui_view_modes");
    write_row_picture(at("WIDE.GIF"), 640, 400, 256, 0);
    std::string keys = "{shot:a.png}+{shot:b.png}+{shot:c.png}-{shot:d.png}{Enter}";
    ASSERT_EQ(run_with_keys(dir, keys, {"WIDE.GIF"}).exit_code, 0);
    EXPECT_EQ(shot("a.png").width, 640);
    EXPECT_EQ(shot("b.png").width, 800);
    EXPECT_EQ(shot("c.png").width, 800) << "no larger mode: the screen stays";
    // One minus leaves the 800-wide mode even after two pluses, so the plus that had no effect is
    // not remembered.
    EXPECT_EQ(shot("d.png").height, 480);
}

TEST_F(ViewRun, VTwiceGivesTheColoursBack)
{
    dir = scratch_directory("ui_view_v");
    write_row_picture(at("EGA.GIF"), 640, 200, 16, 0);
    std::string keys = "{shot:a.png}V{shot:b.png}v{shot:c.png}{Enter}";
    ASSERT_EQ(run_with_keys(dir, keys, {"/E", "EGA.GIF"}).exit_code, 0);
    ScreenImage a = shot("a.png"), b = shot("b.png"), c = shot("c.png");
    // Without this, a V that did nothing would pass the check below. The script uses both cases of
    // the letter, so both must work.
    EXPECT_NE(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels, c.pixels);
}

TEST_F(ViewRun, ColourKeysThenAltF10GiveBackTheFirstColoursExactly)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int colours;
    };
    const Case cases[] = {{"256", {}, 256}, {"16", {"/E"}, 16}};
    // An ASSERT that fails in the first case ends the whole test, and the second is then not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir = scratch_directory(std::string("ui_view_alt_f10_") + c.name);
        write_row_picture(at("PIC.GIF"), 640, 300, c.colours, 0);
        // Only the joint effect of the colour keys is checked, not what each one does; a single
        // Alt-F10 has to undo them all.
        std::string keys = "{shot:a.png}{F1}{F4}{F6}{F7}{F8}{F9}{F10}{F2}{shot:b.png}"
                           "{Alt-F10}{shot:c.png}{Enter}";
        std::vector<std::string> args = c.args;
        args.push_back("PIC.GIF");
        ASSERT_EQ(run_with_keys(dir, keys, args).exit_code, 0);
        ScreenImage a = shot("a.png"), b = shot("b.png"), after = shot("c.png");
        EXPECT_NE(a.pixels, b.pixels);
        EXPECT_EQ(a.pixels, after.pixels);
    }
}

} // namespace
