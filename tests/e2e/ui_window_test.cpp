// The menu and the viewer driven through the SDL window under Xvfb, with keys typed by xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

bool have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(MenuWindow, KeysTypedIntoTheWindowMoveMarkAndView)
{
    if (!have("xvfb-run") || !have("xdotool") || !have("import"))
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import missing";
    std::string dir = scratch_directory("ui_window_menu");
    const char* names[] = {"ANT.GIF", "BIRD.GIF", "CAT.GIF", "DOG.GIF"};
    for (int i = 0; i < 4; i++)
        write_row_picture(dir + "/" + names[i], 120, 80, 16, i);
    // Down, Down, Space marks CAT and moves to DOG; Enter views CAT; Esc goes back to the menu,
    // which has unmarked CAT; the window is captured; Esc ends.
    std::ofstream script(dir + "/drive.sh");
    script << "cd \"$1\"\n"
              "\"$2\" &\n"
              "pid=$!\n"
              "wid=$(xdotool search --sync --name '^lumo( |$)' | head -1)\n"
              "xdotool windowfocus --sync \"$wid\" 2>/dev/null\n"
              "sleep 0.5\n"
              "for k in Down Down space Return Escape; do xdotool key \"$k\"; sleep 0.4; done\n"
              "sleep 0.5\n"
              "import -window \"$wid\" \"$1/menu.png\"\n"
              "xdotool key Escape\n"
              "wait $pid\n"
              "exit $?\n";
    script.close();
    std::string command = "timeout 60 xvfb-run -a bash " + dir + "/drive.sh " + dir + " " +
                          lumo_binary() + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ScreenImage shot;
    ASSERT_TRUE(read_shot(dir + "/menu.png", shot));
    ASSERT_GT(shot.width, 0);
    // The 640 x 400 text screen fills the window's 4:3 area.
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
