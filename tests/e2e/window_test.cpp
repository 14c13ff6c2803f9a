#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/app_run.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

bool have_tool(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs lumo in its window on a virtual X server: waits for the window to show the menu, takes
// a picture of the X screen, sends keys, waits until the screen changes, takes another, then
// sends the key that ends the program. The exit code of lumo is left in rc.txt.
std::string window_script(const std::string& lumo_args, const std::string& keys,
                          const std::string& last_key)
{
    return "'" + lumo_binary() + "' " + lumo_args + " & pid=$!\n" +
           "wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^lumo$' | head -1)\n"
           "[ -n \"$wid\" ] || { kill $pid; exit 90; }\n"
           "xdotool windowfocus --sync $wid\n"
           "shown() { import -window root \"$1\" && [ $(identify -format %k \"$1\") -gt 2 ]; }\n"
           "n=0; until shown before.png; do n=$((n+1)); [ $n -lt 100 ] || exit 91; sleep 0.1; "
           "done\n"
           "sleep 0.3; import -window root before.png\n"
           "xdotool key " +
           keys +
           "\n"
           "n=0; while import -window root after.png && cmp -s before.png after.png; do\n"
           "  n=$((n+1)); [ $n -lt 100 ] || break; sleep 0.1; done\n"
           "xdotool key " +
           last_key +
           "\n"
           "wait $pid; echo $? > rc.txt\n";
}

class Window : public testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* tool : {"xvfb-run", "xdotool", "import", "identify"})
            if (!have_tool(tool))
                GTEST_SKIP() << tool << " is not installed";
        dir = scratch_directory("window");
        for (const char* name : {"BARS.GIF", "GRADIENT.GIF", "MONO.GIF"})
            fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "samples" / name, fs::path(dir) / name);
    }
    int run_in_window(const std::string& script)
    {
        std::ofstream(dir + "/window.sh") << script;
        LumoRun run = run_lumo({"-c", "timeout 120 xvfb-run -a -s '-screen 0 800x600x24' sh "
                                      "window.sh >/dev/null 2>&1"},
                               dir, "/bin/sh");
        EXPECT_EQ(run.exit_code, 0) << "the X session failed";
        std::ifstream rc(dir + "/rc.txt");
        int code = -1;
        rc >> code;
        return code;
    }
    std::string dir;
};

TEST_F(Window, KeysSentToTheWindowChangeWhatItShows)
{
    int code = run_in_window(window_script("--shot end.png", "Down Down", "Escape"));
    EXPECT_EQ(code, 0);
    ScreenImage before, after, end;
    ASSERT_TRUE(read_png(dir + "/before.png", before));
    ASSERT_TRUE(read_png(dir + "/after.png", after));
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    EXPECT_NE(before.pixels, after.pixels) << "the menu bar did not move";
    ASSERT_TRUE(read_png(dir + "/end.png", end));
    EXPECT_EQ(end.width, 640);
    EXPECT_EQ(end.height, 400);
}

TEST_F(Window, ScriptKeysComeFirstThenTheKeyboardAndCtrlCEndsTheProgram)
{
    // The script moves the menu bar, the keyboard moves it on, Ctrl-C ends lumo.
    int code = run_in_window(
        window_script("--keys '{attrs:script.txt}{Down}{attrs:moved.txt}'", "Down", "ctrl+c"));
    EXPECT_GE(code, 0);
    EXPECT_NE(code, 64);
    std::string first = read_file(dir + "/script.txt");
    std::string moved = read_file(dir + "/moved.txt");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, moved); // {Down} moved the bar before the keyboard had a say
}

} // namespace
