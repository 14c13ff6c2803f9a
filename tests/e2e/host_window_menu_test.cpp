// The menu and the viewer driven through the SDL window under Xvfb, with keys typed by xdotool.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/app_run.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

TEST(MenuWindow, KeysTypedIntoTheWindowMoveMarkAndView)
{
    if (!have_tool("xvfb-run") || !have_tool("xdotool") || !have_tool("import"))
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import missing";
    std::string dir = scratch_directory("ui_window_menu");
    const char* names[] = {"ANT.GIF", "BIRD.GIF", "CAT.GIF", "DOG.GIF"};
    for (int i = 0; i < 4; i++)
        write_row_picture(dir + "/" + names[i], 120, 80, 16, i);
    // Down, Down, Space marks CAT and moves to DOG; Enter views CAT; Esc goes back to the menu,
    // which has unmarked CAT; the window is captured; Esc ends. Each step waits for the title
    // to name the mode it brings, and the capture for the window to stay the same over a tenth
    // of a second.
    const XSession session = run_x_session(
        dir, "'" + lumo_binary() + "' --scale 1 & pid=$!\n" + FIND_LUMO_WINDOW +
                 "[ -n \"$wid\" ] || { kill $pid; exit 90; }\n"
                 "titled() { n=0; until xdotool getwindowname $wid | grep -q \"$1\"; do "
                 "n=$((n+1)); [ $n -lt 100 ] || { kill $pid; exit 91; }; sleep 0.1; done; }\n"
                 "xdotool windowfocus --sync $wid\n"
                 "titled text; xdotool key Down Down space Return\n"
                 "titled '[0-9]x[0-9]*x[0-9]'; xdotool key Escape\n"
                 "titled text; import -window $wid menu.png\n"
                 "n=0; until sleep 0.1; import -window $wid settled.png; cmp -s menu.png "
                 "settled.png; do\n"
                 "  mv settled.png menu.png; n=$((n+1)); [ $n -lt 100 ] || exit 92; done\n"
                 "xdotool key Escape\n"
                 "wait $pid; echo $? > rc.txt\n");
    ASSERT_EQ(session.exit_code, 0);
    ASSERT_EQ(session.program_code, 0);
    ScreenImage shot;
    ASSERT_TRUE(read_shot(dir + "/menu.png", shot));
    ASSERT_GT(shot.width, 0);
    // The 640 x 400 text screen fills the window of 640 x 480 asked for.
    auto cell_background = [&](int row, int col) {
        int x = (col * 8 + 4) * shot.width / 640, y = (row * 16 + 8) * shot.height / 400;
        return shot.pixels[size_t(y * shot.width + x)];
    };
    EXPECT_NE(cell_background(5, 9), 0u) << "the bar is on DOG";
    EXPECT_EQ(cell_background(4, 9), 0u);
    // CAT's letters are brown again, not the magenta of a mark: no blue in them.
    int lit = 0, blue = 0;
    for (int y = 4 * 16 * shot.height / 400; y < 5 * 16 * shot.height / 400; y++)
        for (int x = 0; x < 8 * shot.width / 640; x++) {
            uint32_t p = shot.pixels[size_t(y * shot.width + x)];
            lit += p != 0;
            blue += (p & 0xFF) > 0x60;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(blue, 0) << "CAT was viewed and is no longer marked";
    EXPECT_EQ(cell_background(2, 9), 0u);
}

} // namespace
