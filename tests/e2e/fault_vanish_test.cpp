// A picture that disappears or is cut short after the menu has listed it and before it is
// viewed. The window's waits are real, so the run is held at the listing while the test
// changes the file; then Enter views it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

constexpr int MESSAGE_ROW = 22;
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;

struct Change {
    const char* name;
    const char* command; // shell, run in the directory once the menu is listed
    const char* message; // on row 22 of the menu afterwards; empty: the picture is viewed
};
const Change CHANGES[] = {
    {"deleted", "rm PIC.GIF", "Can't open PIC.GIF"},
    {"emptied", ": > PIC.GIF", "PIC.GIF is not a valid GIF file"},
    {"cut_in_the_signature", "truncate -s 4 PIC.GIF", "PIC.GIF is not a valid GIF file"},
    {"replaced_by_a_directory", "rm PIC.GIF && mkdir PIC.GIF", "Can't open PIC.GIF"},
    {"cut_in_the_picture_data", "truncate -s 3000 PIC.GIF", ""},
};

std::string trimmed(std::string line)
{
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

class ChangedAfterListing : public testing::TestWithParam<Change> {};

TEST_P(ChangedAfterListing, GivesItsMessageOrShowsWhatWasRead)
{
    if (!have_tool("xvfb-run"))
        GTEST_SKIP() << "xvfb-run missing";
    const std::string dir = scratch_directory("fault_vanish");
    write_row_picture(dir + "/PIC.GIF", PICTURE_WIDTH, PICTURE_HEIGHT, 256, 1);
    ASSERT_GT(read_bytes(dir + "/PIC.GIF").size(), 3000u);
    // The change is made while the menu waits for its Enter: five seconds of real time leave
    // room for a loaded machine between the listing's dump and the shell's command.
    const std::string script =
        "'" + lumo_binary() +
        "' --keys '{text:listed.txt}{wait:5}{Enter}{text:after.txt}{shot:after.png}{wait:1}"
        "{Esc}{wait:1}{Esc}' --shot end.png & pid=$!\n"
        "n=0; until [ -s listed.txt ]; do n=$((n+1)); [ $n -lt 400 ] || { kill $pid; exit 90; "
        "}; sleep 0.05; done\n" +
        GetParam().command +
        "\n"
        "wait $pid; echo $? > rc.txt\n";
    const XSession session = run_x_session(dir, script);
    ASSERT_EQ(session.exit_code, 0) << "the X session failed";
    EXPECT_EQ(session.program_code, 0);
    const std::vector<std::string> listed = read_text_dump(dir + "/listed.txt");
    ASSERT_EQ(listed.size(), 25u);
    EXPECT_EQ(listed[2].substr(0, 7), "PIC.GIF") << "the menu did not list the picture";
    ScreenImage after;
    ASSERT_TRUE(read_shot(dir + "/after.png", after));
    if (*GetParam().message) {
        // The menu stays, with the message on its message line.
        const std::vector<std::string> text = read_text_dump(dir + "/after.txt");
        ASSERT_EQ(text.size(), 25u);
        EXPECT_EQ(trimmed(text[MESSAGE_ROW]), GetParam().message);
        EXPECT_EQ(after.width, 640);
    } else {
        // What was read before the end of the file is shown; the rest of the screen is blank.
        ASSERT_EQ(after.width, PICTURE_WIDTH);
        ASSERT_EQ(after.height, PICTURE_HEIGHT);
        EXPECT_NE(shot_row(dir + "/after.png", 0), shot_row(dir + "/after.png", 1));
        EXPECT_EQ(shot_row(dir + "/after.png", PICTURE_HEIGHT - 2),
                  shot_row(dir + "/after.png", PICTURE_HEIGHT - 1));
    }
}
INSTANTIATE_TEST_SUITE_P(Changes, ChangedAfterListing, testing::ValuesIn(CHANGES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
