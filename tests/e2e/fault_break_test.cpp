// Breaking off a run at every place where the program waits: at the menu, in the viewer,
// during a slide show and in the middle of a save. Ctrl-C from the key script, SIGINT, Ctrl-C
// typed into the window and closing the window all take the Ctrl-C path: text mode is back
// (or the window is gone), the exit code is 1 and no partial output file is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/fault_screens.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int CTRL_C_CODE = 1;
const Bytes OLD_PCX = {'o', 'l', 'd', ' ', 'p', 'c', 'x'};

// A place to break off: the script that brings the program there (it ends where the program
// waits for a key), and the arguments. The slide show waits on the clock, not for a key.
struct Place {
    const char* name;
    const char* keys;
    std::vector<std::string> args;
    bool waits_for_key = true;
};
const Place PLACES[] = {
    {"menu", "", {}},
    {"viewer", "", {"PIC.GIF"}},
    {"slide_show", "", {"/@SHOW"}, false},
    {"save_question", "Z", {"PIC.GIF"}},          // PIC.PCX exists: "exists. Change name?"
    {"save_new_name", "ZYNEW", {"PIC.GIF"}},      // typing the new name
    {"pictor_question", "P", {"/E", "PIC.GIF"}},  // asked in 16-colour modes
    {"colorix_question", "R", {"/E", "PIC.GIF"}}, // asked before the save begins
};

// PIC.GIF (a 16-colour 640 x 480 picture), a PCX of its name that a save would overwrite, and
// a slide show of two pictures with long delays.
std::string make_scene(const std::string& name)
{
    const std::string dir = scratch_directory(name);
    write_bytes(dir + "/PIC.GIF", make_gif(one_image_gif(640, 480, spread_table(16),
                                                         pattern_pixels(640, 480, 16, 3))));
    write_bytes(dir + "/PIC.PCX", OLD_PCX);
    std::ofstream(dir + "/SHOW.SLD") << "D 30\r\nPIC.GIF\r\nPIC.GIF\r\n";
    return dir;
}

// Nothing but the scene, the screenshots and the markers is left, and PIC.PCX is untouched.
void expect_nothing_written(const std::string& dir)
{
    const std::set<std::string> known = {"PIC.GIF",   "PIC.PCX",   "SHOW.SLD", "end.png",
                                         "ready.txt", "window.sh", "rc.txt"};
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(known.count(entry.path().filename().string()))
            << "left behind: " << entry.path().filename();
    EXPECT_EQ(read_bytes(dir + "/PIC.PCX"), OLD_PCX);
}

void expect_text_mode_end(const std::string& dir)
{
    ScreenImage end;
    ASSERT_TRUE(read_png(dir + "/end.png", end)) << "no screenshot at the end";
    EXPECT_TRUE(is_text_screen(end)) << end.width << " x " << end.height;
}

std::string place_name(const testing::TestParamInfo<Place>& info)
{
    return info.param.name;
}

class ScriptCtrlC : public testing::TestWithParam<Place> {};

TEST_P(ScriptCtrlC, RestoresTextModeAndLeavesNoOutput)
{
    const std::string dir = make_scene("fault_ctrl_c");
    // In the slide show the key is seen at the first look for a key after a delay.
    const std::string keys = std::string(GetParam().keys) + "{Ctrl-C}";
    std::vector<std::string> args = {"--headless", "--keys", keys, "--shot", "end.png"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const LumoRun run = run_lumo(args, dir);
    EXPECT_EQ(run.exit_code, CTRL_C_CODE);
    expect_text_mode_end(dir);
    expect_nothing_written(dir);
}
INSTANTIATE_TEST_SUITE_P(Places, ScriptCtrlC, testing::ValuesIn(PLACES), place_name);

// How a window run is broken off once the program waits at the place.
struct Breaker {
    const char* name;
    const char* command; // shell, with $pid the program and $wid its window
};
const Breaker BREAKERS[] = {
    {"sigint", "kill -INT $pid"},
    {"window_closed", "/usr/bin/python3 '" LUMO_SOURCE_DIR "/tests/support/window_close.py' $wid"},
    {"ctrl_c_typed", "xdotool windowfocus --sync $wid; xdotool key ctrl+c"},
};

struct WindowBreak {
    Place place;
    Breaker breaker;
};

std::vector<WindowBreak> window_breaks()
{
    std::vector<WindowBreak> all;
    // A typed Ctrl-C is a key: like DOS, the program sees it at its next look for a key, which
    // in a slide show comes after the delay; the script's {Ctrl-C} covers that place.
    for (const Breaker& breaker : BREAKERS)
        for (const Place& place : PLACES)
            if (place.waits_for_key || std::string(breaker.name) != "ctrl_c_typed")
                all.push_back({place, breaker});
    return all;
}

class WindowBreakOff : public testing::TestWithParam<WindowBreak> {};

// In the window time is real: the script brings the program to the place and writes the text
// dump ready.txt when it waits there for a key (the slide show is given a second into its
// first delay instead); then the run is broken off.
TEST_P(WindowBreakOff, TakesTheCtrlCPath)
{
    if (!have_tool("xvfb-run") || !have_tool("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    const WindowBreak& w = GetParam();
    const std::string dir = make_scene("fault_window_break");
    std::string args;
    for (const std::string& a : w.place.args)
        args += " '" + a + "'";
    std::ostringstream script;
    script << "'" << lumo_binary() << "' --keys '" << w.place.keys
           << (w.place.waits_for_key ? "{text:ready.txt}" : "") << "' --shot end.png" << args
           << " & pid=$!\n"
           << FIND_LUMO_WINDOW
           << (w.place.waits_for_key
                   ? "n=0; until [ -s ready.txt ]; do n=$((n+1)); [ $n -lt 400 ] || { kill $pid; "
                     "exit 90; }; sleep 0.05; done\nsleep 0.3\n"
                   : "sleep 1.5\n")
           << w.breaker.command << "\n"
           << "wait $pid; echo $? > rc.txt\n";
    const XSession session = run_x_session(dir, script.str());
    ASSERT_EQ(session.exit_code, 0) << "the X session failed";
    EXPECT_EQ(session.program_code, CTRL_C_CODE);
    expect_text_mode_end(dir);
    expect_nothing_written(dir);
}
INSTANTIATE_TEST_SUITE_P(Places, WindowBreakOff, testing::ValuesIn(window_breaks()),
                         [](const testing::TestParamInfo<WindowBreak>& info) {
                             return std::string(info.param.breaker.name) + "_at_" +
                                    info.param.place.name;
                         });

// With /R the program ends after its load without reading a key, with the picture's status as
// exit code (640 wide: 128); only a break taken at the decoder's file reads ends it with 1.
constexpr int EXIT_AFTER_LOAD = 640 & 0xFF;

struct ReadBreak {
    const char* name;
    const char* keys;
    int exit_code;
};
// Only a Ctrl-C that is the script's next item is taken at a read; script actions are not
// fired there.
const ReadBreak READ_BREAKS[] = {
    {"next_in_the_script", "{Ctrl-C}", CTRL_C_CODE},
    {"behind_a_key", "x{Ctrl-C}", EXIT_AFTER_LOAD},
    {"behind_an_action", "{text:early.txt}{Ctrl-C}", EXIT_AFTER_LOAD},
};

class CtrlCAtFileReads : public testing::TestWithParam<ReadBreak> {};

TEST_P(CtrlCAtFileReads, AScriptCtrlCNextInLineEndsTheLoad)
{
    const std::string dir = make_scene("fault_read_break");
    const LumoRun run = run_lumo(
        {"--headless", "--keys", GetParam().keys, "--shot", "end.png", "/R", "PIC.GIF"}, dir);
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    EXPECT_FALSE(fs::exists(dir + "/early.txt"));
}
INSTANTIATE_TEST_SUITE_P(Scripts, CtrlCAtFileReads, testing::ValuesIn(READ_BREAKS),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C typed into the window while the picture is being decoded: DOS looks at the keyboard at
// the decoder's reads, so /R does not get to end the run with the picture's status.
TEST(WindowCtrlC, IsTakenDuringALongDecode)
{
    if (!have_tool("xvfb-run") || !have_tool("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    const std::string dir = scratch_directory("fault_decode_break");
    write_long_decode(dir + "/LONG.GIF");
    std::ostringstream script;
    script << "'" << lumo_binary() << "' --shot end.png /R /E LONG.GIF & pid=$!\n"
           << FIND_LUMO_WINDOW << "sleep 0.3\n"
           << "xdotool windowfocus --sync $wid; xdotool key ctrl+c\n"
           << "wait $pid; echo $? > rc.txt\n";
    const XSession session = run_x_session(dir, script.str());
    ASSERT_EQ(session.exit_code, 0) << "the X session failed";
    EXPECT_EQ(session.program_code, CTRL_C_CODE);
    expect_text_mode_end(dir);
}

// SIGINT while a save is writing its file: strace delivers it at one of the save's writes (the
// program writes nothing else before the save). The Ctrl-C path deletes the unfinished file.
struct MidWrite {
    const char* name;
    const char* keys;    // the GIF writer's output would be the picture: it is given a new name
    int signalled_write; // the Dr. Halo writer writes its palette file first
};
const MidWrite MID_WRITES[] = {
    {"pcx", "Z", 2},  {"gif", "GYNEW{Enter}", 2}, {"ilbm", "D", 2},    {"targa", "T", 2},
    {"halo", "C", 3}, {"pictor", "P", 2},         {"colorix", "R", 2},
};

class SigintWhileWriting : public testing::TestWithParam<MidWrite> {};

TEST_P(SigintWhileWriting, LeavesNoPartialFile)
{
    if (!have_tool("strace") || std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace missing or not allowed to trace";
    const std::string dir = make_scene("fault_mid_write");
    fs::remove(dir + "/PIC.PCX");
    const std::string command = "exec strace -f -o /dev/null -e trace=write -e inject=write:"
                                "signal=INT:when=" +
                                std::to_string(GetParam().signalled_write) + " '" + lumo_binary() +
                                "' --headless --keys '" + GetParam().keys +
                                "{Enter}' --shot end.png PIC.GIF";
    const LumoRun run = run_lumo({"-c", command}, dir, "/bin/sh");
    EXPECT_EQ(run.exit_code, CTRL_C_CODE);
    expect_text_mode_end(dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "PIC.GIF" || name == "SHOW.SLD" || name == "end.png" ||
                    (name == "PIC.PAL" && std::string(GetParam().name) == "halo"))
            << "left behind: " << name;
    }
}
INSTANTIATE_TEST_SUITE_P(Writers, SigintWhileWriting, testing::ValuesIn(MID_WRITES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
