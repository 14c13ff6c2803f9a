// What the help screen and the messages leave on the text screen of a run, compared with the
// same text written into a fresh machine's text buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/text_services.h"
#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace {

// One row of expected text, written from column 0. The expected screen is drawn in the test's own
// process and compared pixel by pixel with the PNG that a run of the program saved.
struct Line {
    int row;
    uint8_t attr;
    std::string text;
};

// The text screen of mode 3 after these lines are written on a cleared screen.
ScreenImage expected_screen(const std::vector<Line>& lines, bool blank_in_brown)
{
    boot_machine();
    call_video_bios(3, 0, 0, 0);
    if (blank_in_brown)
        clear_text_screen();
    // Lines are written in order, so a later one overwrites an earlier one on the same row.
    for (const Line& line : lines)
        write_text(uint16_t(line.row), 0, line.attr, line.text.c_str());
    ScreenImage image;
    render_screen(image);
    return image;
}

int differing_pixels(const ScreenImage& a, const ScreenImage& b)
{
    // Screens of different size give -1, which can never pass for the 0 the tests expect, and the
    // loop below may then index both pixel arrays alike.
    if (a.width != b.width || a.height != b.height)
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

struct ScreenRuns : testing::Test {
    std::string dir;
    void SetUp() override { dir = scratch_directory("app_screen"); }
    ScreenImage shot_of(const std::vector<std::string>& args, const std::string& keys = "",
                        int expected_code = 0)
    {
        // end.png is relative and lands in `dir` because that is the run's working directory; it
        // is read back from there.
        std::vector<std::string> all = {"--headless", "--keys", keys, "--shot", "end.png"};
        all.insert(all.end(), args.begin(), args.end());
        LumoRun r = run_lumo(all, dir);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(r.exit_code, expected_code);
        ScreenImage shot;
        EXPECT_TRUE(read_png(dir + "/end.png", shot));
        return shot;
    }
};

TEST_F(ScreenRuns, HelpSwitchDrawsRowsUpTo23Only)
{
    ScreenImage shot = shot_of({"/?"});
    boot_machine();
    show_help(false);
    // Must follow show_help: it blanks all 80 columns of row 24, so the program's screen has to
    // show that row empty whatever show_help put there.
    write_text(24, 0, 6, std::string(80, ' ').c_str());
    ScreenImage expected;
    render_screen(expected);
    EXPECT_EQ(differing_pixels(shot, expected), 0);
}

struct MessageCase {
    std::vector<std::string> args;
    int code;
    std::string message;
};

TEST_F(ScreenRuns, FailedLoadsLeaveTheirMessageOnRow22)
{
    // The signature is GIF89a, which the program refuses when /9 is not given.
    write_bytes(dir + "/notgif.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    write_bytes(dir + "/show.sld",
                Bytes{'M', 'I', 'S', 'S', 'I', 'N', 'G', '.', 'G', 'I', 'F', '\r', '\n'});
    // Names given without an extension are reported with .GIF added. The slide show names the
    // missing picture, not the slide file, and the 23-letter name must appear uncut.
    const MessageCase cases[] = {
        {{"NOFILE"}, 0, "Can't open NOFILE.GIF"},
        {{"NOTGIF"}, 0, "NOTGIF.GIF is not a valid GIF file"},
        {{"NOFILE", "/R"}, 255, "Can't open NOFILE.GIF"},
        {{"/@SHOW"}, 0, "Can't open MISSING.GIF"},
        {{"ABCDEFGHIJKLMNOPQRSTUVW.GIF"}, 0, "Can't open ABCDEFGHIJKLMNOPQRSTUVW.GIF"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ScreenImage shot = shot_of(c.args, "", c.code);
        // The expected screen holds this message and nothing else, so any other text left by the
        // run counts as a difference. It is built afresh for each case, so no message carries over
        // to the next.
        EXPECT_EQ(differing_pixels(shot, expected_screen({{22, 4, c.message}}, false)), 0);
    }
}

} // namespace
