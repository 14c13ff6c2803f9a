#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs lumo in its window on a virtual X server: waits for the window to show the menu and
// for the X screen to stay the same over a tenth of a second, takes a picture of it, sends
// keys, waits until the screen changes, takes another, then sends the key that ends the
// program. The exit code of lumo is left in rc.txt.
std::string window_script(const std::string& lumo_args, const std::string& keys,
                          const std::string& last_key)
{
    return "'" + lumo_binary() + "' " + lumo_args + " & pid=$!\n" + FIND_LUMO_WINDOW +
           "[ -n \"$wid\" ] || { kill $pid; exit 90; }\n"
           "xdotool windowfocus --sync $wid\n"
           "shown() { import -window root \"$1\" && [ $(identify -format %k \"$1\") -gt 2 ]; }\n"
           "n=0; until shown before.png; do n=$((n+1)); [ $n -lt 100 ] || exit 91; sleep 0.1; "
           "done\n"
           "n=0; until sleep 0.1; import -window root settled.png; cmp -s before.png settled.png; "
           "do\n"
           "  mv settled.png before.png; n=$((n+1)); [ $n -lt 100 ] || exit 92; done\n"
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
    int run_in_window(const std::string& script, const std::string& screen = "800x600x24")
    {
        const XSession session = run_x_session(dir, script, screen);
        EXPECT_EQ(session.exit_code, 0) << "the X session failed";
        return session.program_code;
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

// The shell lines that wait for lumo's window (its id in $wid) and for its title to match.
const std::string WAIT_FOR_WINDOW =
    std::string(FIND_LUMO_WINDOW) + "[ -n \"$wid\" ] || { kill $pid; exit 90; }\n" +
    "titled() { n=0; until xdotool getwindowname $wid | grep -q \"$1\"; do n=$((n+1)); "
    "[ $n -lt 100 ] || return 1; sleep 0.1; done; }\n";

struct LingerEnd {
    const char* name;
    const char* command; // ends the linger of the window $wid of process $pid
};
const LingerEnd LINGER_ENDS[] = {
    {"key", "xdotool windowfocus --sync $wid; xdotool key x"},
    {"close", "/usr/bin/python3 '" LUMO_SOURCE_DIR "/tests/support/window_close.py' $wid"},
    {"interrupt", "kill -INT $pid"},
};

class WindowLinger : public Window, public testing::WithParamInterface<LingerEnd> {};

// "/R" with a file that is no GIF ends at once with 254 and the message on the screen.
TEST_P(WindowLinger, KeepsTheLastScreenUntilEndedThenGivesTheProgramsCode)
{
    std::ofstream(dir + "/NOTGIF.GIF") << "not a picture\n";
    int code = run_in_window("'" + lumo_binary() + "' /R NOTGIF.GIF & pid=$!\n" + WAIT_FOR_WINDOW +
                             "titled ended || { kill $pid; exit 91; }\n"
                             "xdotool getwindowname $wid > title.txt\n"
                             "sleep 0.5; kill -0 $pid && echo alive > alive.txt\n"
                             "import -window $wid linger.png\n" +
                             GetParam().command +
                             "\n"
                             "wait $pid; echo $? > rc.txt\n");
    EXPECT_EQ(code, 254);
    EXPECT_EQ(read_file(dir + "/title.txt"), "lumo - 80x25 text - ended, press a key to close\n");
    EXPECT_TRUE(fs::exists(dir + "/alive.txt")) << "the window closed with the program";
    ScreenImage shot;
    ASSERT_TRUE(read_png(dir + "/linger.png", shot));
    int red = 0;
    for (uint32_t pixel : shot.pixels)
        red += pixel == 0xAA0000;
    EXPECT_GT(red, 0) << "the message is not on view";
}

INSTANTIATE_TEST_SUITE_P(Ends, WindowLinger, testing::ValuesIn(LINGER_ENDS),
                         [](const testing::TestParamInfo<LingerEnd>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Window, WithNoLingerClosesAsTheProgramEnds)
{
    std::ofstream(dir + "/NOTGIF.GIF") << "not a picture\n";
    EXPECT_EQ(run_in_window("timeout 20 '" + lumo_binary() +
                            "' --no-linger /R NOTGIF.GIF; echo $? > rc.txt\n"),
              254);
}

// Full screen needs a window manager: openbox runs on the virtual screen, and the keys go
// through XTEST to the window it has made active.
class WindowManaged : public Window {
  protected:
    void SetUp() override
    {
        Window::SetUp();
        if (!IsSkipped() && !have_tool("openbox"))
            GTEST_SKIP() << "openbox is not installed";
    }
    int run_managed(const std::string& lines, const std::string& server = "1600x1000x24")
    {
        // openbox runs its start-up command once it manages windows; a window mapped before
        // that can wait for ever in SDL for its MapNotify.
        return run_in_window("openbox --startup \"touch $PWD/wm.ready\" >/dev/null 2>&1 & wm=$!\n"
                             "n=0; until [ -f wm.ready ]; do n=$((n+1)); [ $n -lt 100 ] || exit "
                             "92; sleep 0.1; done\n" +
                                 lines + "kill $wm\n",
                             server);
    }
};

// The window's sizes on the 1600 x 1000 screen: at scale 2, and full screen.
const std::string WINDOWED_SIZE = "1280x960";
const std::string FULL_SCREEN_SIZE = "1600x1000";

// Its size, as WIDTHxHEIGHT, once it is $1, or what it is after five seconds: the window
// manager makes the change some time after it is asked for.
const char GEOMETRY[] = "size() { n=0; while :; do eval $(xdotool getwindowgeometry --shell $wid); "
                        "s=${WIDTH}x$HEIGHT; [ \"$s\" = \"$1\" ] && break; "
                        "n=$((n+1)); [ $n -lt 50 ] && sleep 0.1 || break; done; echo $s; }\n";

TEST_F(WindowManaged, AltEnterAndF11ToggleFullScreenAndTheTitleNamesTheMode)
{
    // Scale 8 is cut to 2, the most that fits 1600 x 1000.
    int code =
        run_managed("'" + lumo_binary() + "' --scale 8 & pid=$!\n" + WAIT_FOR_WINDOW + GEOMETRY +
                    "titled text || exit 91\n"
                    "xdotool windowactivate --sync $wid; xdotool windowfocus --sync $wid\n"
                    "size " +
                    WINDOWED_SIZE +
                    " > start.txt\n"
                    "xdotool key alt+Return; size " +
                    FULL_SCREEN_SIZE +
                    " > full.txt\n"
                    "sleep 0.5; xdotool getwindowname $wid > full_title.txt\n"
                    "xdotool key F11; size " +
                    WINDOWED_SIZE +
                    " > back.txt\n"
                    "xdotool key Return; titled 'x256'\n"
                    "xdotool getwindowname $wid > picture_title.txt\n"
                    "xdotool key Escape; titled text; xdotool key Escape\n"
                    "wait $pid; echo $? > rc.txt\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir + "/start.txt"), WINDOWED_SIZE + "\n");
    EXPECT_EQ(read_file(dir + "/full.txt"), FULL_SCREEN_SIZE + "\n");
    EXPECT_EQ(read_file(dir + "/full_title.txt"), "lumo - 80x25 text\n")
        << "Alt-Enter reached the menu as Enter";
    EXPECT_EQ(read_file(dir + "/back.txt"), WINDOWED_SIZE + "\n");
    EXPECT_EQ(read_file(dir + "/picture_title.txt"), "lumo - 320x200x256\n");
}

TEST_F(WindowManaged, StartsFullScreenWhenAsked)
{
    int code =
        run_managed("'" + lumo_binary() + "' --fullscreen & pid=$!\n" + WAIT_FOR_WINDOW + GEOMETRY +
                    "titled text || exit 91\n"
                    "xdotool windowactivate --sync $wid; xdotool windowfocus --sync $wid\n"
                    "size " +
                    FULL_SCREEN_SIZE +
                    " > start.txt\n"
                    "xdotool key Escape\n"
                    "wait $pid; echo $? > rc.txt\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir + "/start.txt"), FULL_SCREEN_SIZE + "\n");
}

// A picture of that size in bright colours (none of them black), so that where it is drawn in
// the window shows against the black around it.
void write_bright_picture(const std::string& path, int width, int height)
{
    Bytes table;
    for (int i = 0; i < 16; ++i)
        table.insert(table.end(), {uint8_t(120 + i * 8), uint8_t(255 - i * 8), 200});
    write_bytes(path, make_gif(one_image_gif(uint16_t(width), uint16_t(height), table,
                                             pattern_pixels(width, height, 16, 7))));
}

// The box that holds every pixel that is not black.
struct Extent {
    int width = 0, height = 0;
};
Extent lit_extent(const ScreenImage& shot)
{
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? Extent{} : Extent{right - left + 1, bottom - top + 1};
}

const char FULL_HD[] = "1920x1080x24";

struct LargeMode {
    const char* name;
    int width, height;
    const char* switches; // the mode table the picture's mode is in
    const char* mode;     // the title's name of that mode, reached with +
};
const LargeMode LARGE_MODES[] = {
    {"svga800", 800, 600, "", "800x600x256"},
    {"ega1024", 1024, 768, "/E", "1024x768x16"},
};

class WindowLargeMode : public WindowManaged, public testing::WithParamInterface<LargeMode> {};

// On a 1920 x 1080 desktop the window opens at 1280 x 960, the smallest whole multiple of
// 640 x 480 that holds the largest mode, so a picture in that mode keeps every line and column.
TEST_P(WindowLargeMode, APictureInItsModeFillsAtLeastItsSize)
{
    const LargeMode& large = GetParam();
    write_bright_picture(dir + "/LARGE.GIF", large.width, large.height);
    int code = run_managed(
        "'" + lumo_binary() + "' " + large.switches + " LARGE.GIF & pid=$!\n" + WAIT_FOR_WINDOW +
            GEOMETRY +
            "titled x || exit 91\n"
            "xdotool windowactivate --sync $wid; xdotool windowfocus --sync $wid\n"
            // + steps up one mode at a time: each press waits for the title to change.
            "for step in 1 2 3; do t=$(xdotool getwindowname $wid)\n"
            "  case $t in *" +
            large.mode +
            "*) break ;; esac\n"
            "  xdotool key plus; k=0\n"
            "  while [ \"$(xdotool getwindowname $wid)\" = \"$t\" ] && [ $k -lt 100 ]; do\n"
            "    k=$((k+1)); sleep 0.1; done\n"
            "done\n"
            "titled " +
            large.mode +
            " || exit 93\n"
            "sleep 0.5; size 1280x960 > size.txt; import -window $wid shown.png\n"
            "xdotool key Return\n"
            "wait $pid; echo $? > rc.txt\n",
        FULL_HD);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir + "/size.txt"), "1280x960\n");
    ScreenImage shown;
    ASSERT_TRUE(read_png(dir + "/shown.png", shown));
    Extent lit = lit_extent(shown);
    EXPECT_GE(lit.width, large.width);
    EXPECT_GE(lit.height, large.height);
    EXPECT_EQ(lit.width * 3, lit.height * 4) << lit.width << "x" << lit.height;
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowLargeMode, testing::ValuesIn(LARGE_MODES),
                         [](const testing::TestParamInfo<LargeMode>& info) {
                             return std::string(info.param.name);
                         });

// The Return that started lumo from a terminal may still be down, repeating, when the window
// takes the focus; only a key pressed while the window has it counts. The server repeats a
// held key after a quarter of a second, as many desktops do, so the half-second hold repeats.
TEST_F(WindowManaged, AKeyHeldDownBeforeTheWindowOpensDoesNothing)
{
    write_bright_picture(dir + "/PIC.GIF", 640, 480);
    int code = run_managed("xdotool keydown Return\n"
                           "'" + lumo_binary() + "' PIC.GIF & pid=$!\n"
                           "sleep 0.5; xdotool keyup Return\n" + WAIT_FOR_WINDOW +
                               "sleep 1; kill -0 $pid && xdotool getwindowname $wid > title.txt\n"
                               "xdotool windowactivate --sync $wid; xdotool key Return\n"
                               "wait $pid; echo $? > rc.txt\n",
                           std::string(FULL_HD) + " -ardelay 250 -arinterval 30");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(dir + "/title.txt"), "lumo - 640x480x256\n") << "the picture was skipped";
}

} // namespace
