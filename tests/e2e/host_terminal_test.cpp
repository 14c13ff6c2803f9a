// lumo in a terminal: run under tmux, keys sent by name, the screen read back with its colours,
// and the terminal's modes, cursor and screen checked after each way of ending.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int COLUMNS = 100;
constexpr int ROWS = 40;

// 320 x 200 in four quadrants: red, green (top), blue, white (bottom).
void write_quadrants(const std::string& path)
{
    GifFile gif;
    gif.width = 320;
    gif.height = 200;
    gif.global_table = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GifImage image;
    image.width = 320;
    image.height = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image.pixels.push_back(uint8_t((x >= 160 ? 1 : 0) + (y >= 100 ? 2 : 0)));
    gif.images.push_back(image);
    write_bytes(path, make_gif(gif));
}

// Polls the pane until the cell holds the half block in that colour, top and bottom.
bool wait_for_cell(const TmuxSession& tmux, int column, int row, uint32_t rgb)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        auto rows = tmux.cells();
        if (rows.size() > size_t(row) && rows[size_t(row)].size() > size_t(column)) {
            const PaneCell& cell = rows[size_t(row)][size_t(column)];
            if (cell.code == 0x2580 && cell.fg == rgb && cell.bg == rgb)
                return true;
        }
        usleep(100000);
    }
    return false;
}

class Terminal : public testing::Test {
  protected:
    void SetUp() override
    {
        if (!tmux_available())
            GTEST_SKIP() << "tmux is not installed";
        dir = scratch_directory("terminal");
        for (const char* name : {"BARS.GIF", "MONO.GIF"})
            fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "samples" / name, fs::path(dir) / name);
        write_quadrants(dir + "/QUAD.GIF");
    }
    void run(const std::string& arguments, const std::string& environment = "")
    {
        ASSERT_TRUE(tmux.start(dir, terminal_run_command(arguments, environment), COLUMNS, ROWS));
    }
    // Waits for the shell to take over again; the exit status lumo left, or -1.
    int ended()
    {
        if (!tmux.wait_for_text("ENDED"))
            return -1;
        std::string rc = read_file(dir + "/rc.txt");
        return rc.empty() ? -1 : std::stoi(rc);
    }
    void expect_terminal_restored()
    {
        EXPECT_EQ(insane_mode(read_file(dir + "/stty.txt")), "") << "a mode was left off";
        EXPECT_EQ(tmux.format("#{cursor_flag}"), "1") << "the cursor is hidden";
        EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << "the alternate screen is still on";
    }
    int lumo_pid()
    {
        if (!tmux.wait_for_file("pid.txt"))
            return -1;
        return std::stoi(read_file(dir + "/pid.txt"));
    }
    std::string dir;
    TmuxSession tmux;
};

TEST_F(Terminal, TheMenuShowsAndEscLeavesTheTerminalAsItWas)
{
    run("--terminal");
    ASSERT_TRUE(tmux.wait_for_text("BARS.GIF")) << tmux.text();
    EXPECT_NE(tmux.text().find("FILES"), std::string::npos);
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "0");
    tmux.send_keys("Escape");
    EXPECT_EQ(ended(), 0) << tmux.text();
    expect_terminal_restored();
    EXPECT_NE(tmux.text().find("picture viewer"), std::string::npos)
        << "what the program printed at its end shows once the terminal is back";
}

// No display, or a DISPLAY that names no X server (as a stale one over ssh does): only a
// video driver that reaches a screen counts as a window.
class TerminalWithoutDisplay : public Terminal, public testing::WithParamInterface<const char*> {};

TEST_P(TerminalWithoutDisplay, IsTheDefault)
{
    run("", GetParam());
    ASSERT_TRUE(tmux.wait_for_text("MONO.GIF")) << tmux.text();
    tmux.send_keys("Escape");
    EXPECT_EQ(ended(), 0);
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Displays, TerminalWithoutDisplay,
                         testing::Values("env -u DISPLAY -u WAYLAND_DISPLAY",
                                         "env -u WAYLAND_DISPLAY DISPLAY=:4711"));

// The text screen the program ends on stays in the terminal, in its colours, with the shell's
// next lines after it.
struct LastScreenCase {
    const char* name;
    const char* arguments;
    int row; // where the expected text stands
    const char* text;
    uint32_t colour; // of its first character
};
const LastScreenCase LAST_SCREEN_CASES[] = {
    {"message", "--terminal nosuch", 22, "Can't open NOSUCH.GIF", 0xAA0000},
    {"help", "--terminal '/?'", 6, "Menu commands: (others at bottom of menu)", 0xAA5500},
};

class TerminalLastScreen : public Terminal, public testing::WithParamInterface<LastScreenCase> {};

TEST_P(TerminalLastScreen, StaysOnTheTerminalAfterTheEnd)
{
    const LastScreenCase& c = GetParam();
    run(c.arguments);
    EXPECT_EQ(ended(), 0) << tmux.text();
    expect_terminal_restored();
    auto rows = tmux.cells();
    ASSERT_GT(rows.size(), size_t(c.row + 1));
    std::string row;
    for (const PaneCell& cell : rows[size_t(c.row)])
        row += char(cell.code < 0x80 ? cell.code : '?');
    EXPECT_EQ(row.substr(0, std::string(c.text).size()), c.text) << tmux.text();
    ASSERT_FALSE(rows[size_t(c.row)].empty());
    EXPECT_EQ(rows[size_t(c.row)][0].fg, c.colour);
    EXPECT_EQ(rows[size_t(c.row)][0].bg, PANE_DEFAULT_COLOUR) << "black paper is the terminal's";
    std::string screen = tmux.text();
    size_t shell = screen.find("ENDED");
    ASSERT_NE(shell, std::string::npos);
    EXPECT_GT(std::count(screen.begin(), screen.begin() + long(shell), '\n'), c.row)
        << "the shell's lines follow the screen's";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalLastScreen, testing::ValuesIn(LAST_SCREEN_CASES),
                         [](const testing::TestParamInfo<LastScreenCase>& info) {
                             return std::string(info.param.name);
                         });

// "/R" ends the program as soon as the picture is drawn, with its width's low byte (64 for
// 320) as the return code.
TEST_F(Terminal, APictureKeptByRStaysUntilAKey)
{
    run("--terminal /R QUAD.GIF");
    ASSERT_TRUE(wait_for_cell(tmux, 75, 30, 0xFFFFFF)) << tmux.text();
    usleep(1000000);
    EXPECT_FALSE(fs::exists(dir + "/rc.txt")) << "the picture went with the program";
    EXPECT_TRUE(wait_for_cell(tmux, 25, 10, 0xFF0000));
    tmux.send_keys("x");
    EXPECT_EQ(ended(), 64) << tmux.text();
    expect_terminal_restored();
}

TEST_F(Terminal, APictureKeptByRGoesAtOnceWithNoLinger)
{
    run("--terminal --no-linger /R QUAD.GIF");
    EXPECT_EQ(ended(), 64) << tmux.text();
    expect_terminal_restored();
}

TEST_F(Terminal, ThePictureIsDrawnAsHalfBlocksAndSaved)
{
    run("--terminal QUAD.GIF");
    // 320 x 200 in 100 x 40 cells: 100 columns by 38 rows from row 1.
    struct Probe {
        int column, row;
        uint32_t rgb;
    };
    const Probe probes[] = {
        {25, 10, 0xFF0000}, {75, 10, 0x00FF00}, {25, 30, 0x0000FF}, {75, 30, 0xFFFFFF}};
    ASSERT_TRUE(wait_for_cell(tmux, 75, 30, 0xFFFFFF)) << tmux.text();
    auto rows = tmux.cells();
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.column) + "," + std::to_string(p.row));
        ASSERT_LT(size_t(p.column), rows.at(size_t(p.row)).size());
        const PaneCell& cell = rows[size_t(p.row)][size_t(p.column)];
        EXPECT_EQ(cell.code, 0x2580u);
        EXPECT_EQ(cell.fg, p.rgb);
        EXPECT_EQ(cell.bg, p.rgb);
    }
    // tmux leaves out the blank cells at the end of a row.
    for (const PaneCell& cell : rows[0])
        EXPECT_EQ(cell.code, uint32_t(' ')) << "the row above the 4:3 area is blank";

    tmux.send_keys("Z");
    ASSERT_TRUE(tmux.wait_for_file("QUAD.PCX"));
    tmux.send_keys("Escape");
    EXPECT_EQ(ended(), 0) << tmux.text();
    expect_terminal_restored();
    EXPECT_GT(fs::file_size(dir + "/QUAD.PCX"), 128u);
}

TEST_F(Terminal, ArrowKeysAndEnterOpenThePictureUnderTheBar)
{
    run("--terminal");
    ASSERT_TRUE(tmux.wait_for_text("QUAD.GIF")) << tmux.text();
    // The bar starts on BARS.GIF; two Downs put it on QUAD.GIF.
    tmux.send_keys("Down");
    tmux.send_keys("Down");
    tmux.send_keys("Enter");
    EXPECT_TRUE(wait_for_cell(tmux, 25, 10, 0xFF0000)) << tmux.text();
    tmux.send_keys("Escape");
    ASSERT_TRUE(tmux.wait_for_text("BARS.GIF"));
    tmux.send_keys("Escape");
    EXPECT_EQ(ended(), 0);
}

// Polls the pane until the cell's upper half is no longer that colour.
bool wait_for_change(const TmuxSession& tmux, int column, int row, uint32_t rgb)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        auto rows = tmux.cells();
        if (rows.size() > size_t(row) && rows[size_t(row)].size() > size_t(column) &&
            rows[size_t(row)][size_t(column)].fg != rgb)
            return true;
        usleep(100000);
    }
    return false;
}

TEST_F(Terminal, F1TakesRedAwayAndAltF10BringsThePicturesColoursBack)
{
    run("--terminal QUAD.GIF");
    ASSERT_TRUE(wait_for_cell(tmux, 25, 10, 0xFF0000)) << tmux.text();
    tmux.send_keys("F1 F1 F1 F1");
    EXPECT_TRUE(wait_for_change(tmux, 25, 10, 0xFF0000)) << "red did not fade";
    EXPECT_TRUE(wait_for_cell(tmux, 75, 10, 0x00FF00)) << "green has no red to lose";
    tmux.send_keys("M-F10");
    EXPECT_TRUE(wait_for_cell(tmux, 25, 10, 0xFF0000)) << "the colours did not come back";
    tmux.send_keys("Escape");
    EXPECT_EQ(ended(), 0);
}

TEST_F(Terminal, TheScreenFollowsTheTerminalsSize)
{
    run("--terminal");
    ASSERT_TRUE(tmux.wait_for_text("BARS.GIF"));
    auto column_of = [this](const std::string& needle) {
        std::string screen = tmux.text();
        size_t at = screen.find(needle);
        if (at == std::string::npos)
            return -1;
        size_t line_start = screen.rfind('\n', at);
        return int(at - (line_start == std::string::npos ? 0 : line_start + 1));
    };
    EXPECT_EQ(column_of("BARS.GIF"), 10) << "80 columns centred in 100";
    tmux.resize(60, 20);
    int column = -1;
    for (int attempt = 0; attempt < 300 && column != 0; ++attempt) {
        column = column_of("BARS.GIF");
        if (column != 0)
            usleep(100000);
    }
    EXPECT_EQ(column, 0) << "the top-left part of the text screen:\n" << tmux.text();
    tmux.send_keys("Escape");
    EXPECT_EQ(ended(), 0);
}

TEST_F(Terminal, CtrlCTakesTheCtrlCPathAndRestoresTheTerminal)
{
    run("--terminal");
    ASSERT_TRUE(tmux.wait_for_text("BARS.GIF"));
    tmux.send_keys("C-c");
    EXPECT_EQ(ended(), 1) << tmux.text();
    expect_terminal_restored();
}

// Ctrl-C typed while the picture is being decoded: DOS looks at the keyboard at the decoder's
// reads, so /R does not get to end the run with the picture's status (LONG_DECODE_WIDTH).
TEST_F(Terminal, CtrlCIsTakenDuringALongDecode)
{
    write_long_decode(dir + "/LONG.GIF");
    run("--terminal /R /E LONG.GIF");
    ASSERT_TRUE(tmux.wait_for_text("\u2580")) << "the decode is shown as it goes";
    tmux.send_keys("C-c");
    EXPECT_EQ(ended(), 1) << tmux.text();
    expect_terminal_restored();
}

// Waits of a fraction of a second run on the terminal's real clock between the script's keys.
TEST_F(Terminal, AScriptWaitsFractionsOfASecond)
{
    run("--terminal --keys '{wait:0.3}{Enter}{wait:0.25}{shot:viewed.png}{Esc}{wait:0.5}{Esc}'");
    EXPECT_EQ(ended(), 0) << tmux.text();
    ScreenImage viewed;
    ASSERT_TRUE(read_png(dir + "/viewed.png", viewed));
    EXPECT_NE(viewed.height, 400) << "the picture was on the screen, not the menu";
    expect_terminal_restored();
}

TEST(TerminalOption, IsRefusedWithoutATerminalOrBesideHeadless)
{
    const std::string dir = scratch_directory("terminal_refused");
    // Standard output is a pipe here.
    EXPECT_EQ(run_lumo({"--terminal"}, dir).exit_code, 64);
    EXPECT_EQ(run_lumo({"--terminal", "--headless", "--keys", "{Esc}"}, dir).exit_code, 64);
    LumoRun help = run_lumo({"--help"}, dir);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--terminal"), std::string::npos);
}

struct SignalCase {
    const char* name;
    int signal_number;
    int exit_status; // as the shell reports it
};
const SignalCase SIGNAL_CASES[] = {
    {"term", SIGTERM, 128 + SIGTERM},
    {"hangup", SIGHUP, 128 + SIGHUP},
    {"interrupt", SIGINT, 1}, // the Ctrl-C path
};

class TerminalSignal : public Terminal, public testing::WithParamInterface<SignalCase> {};

TEST_P(TerminalSignal, ASignalLeavesTheTerminalAsItWas)
{
    run("--terminal QUAD.GIF");
    int pid = lumo_pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(tmux.wait_for_text("\u2580"));
    ASSERT_EQ(kill(pid, GetParam().signal_number), 0);
    EXPECT_EQ(ended(), GetParam().exit_status) << tmux.text();
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, testing::ValuesIn(SIGNAL_CASES),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// A termination or a hang-up in the middle of a save over an existing file, raised by the
// library the fault tests preload at the save's second write: the file being written is
// deleted, the old one stays as it was, and the terminal is restored as after any other signal.
struct SaveSignalCase {
    const char* name;
    const char* fault; // the preloaded library's name for the signal
    int exit_status;
};
const SaveSignalCase SAVE_SIGNAL_CASES[] = {
    {"term", "sigterm", 128 + SIGTERM},
    {"hangup", "sighup", 128 + SIGHUP},
};

class TerminalSignalMidSave : public Terminal,
                              public testing::WithParamInterface<SaveSignalCase> {};

TEST_P(TerminalSignalMidSave, KeepsTheOldFileAndTheTerminal)
{
    const Bytes old = {'o', 'l', 'd'};
    write_bytes(dir + "/QUAD.PCX", old);
    std::set<std::string> expected = {"pid.txt", "rc.txt", "stty.txt"};
    for (const auto& entry : fs::directory_iterator(dir))
        expected.insert(entry.path().filename().string());
    const std::string mark = dir + ".fired";
    fs::remove(mark);
    run("--terminal QUAD.GIF",
        std::string("env LD_PRELOAD=") + LUMO_WRITE_FAULTS +
            " ASAN_OPTIONS=verify_asan_link_order=0 LUMO_FAULT_DIR=" + dir +
            " LUMO_FAULT=" + GetParam().fault + " LUMO_FAULT_AT=2 LUMO_FAULT_MARK=" + mark);
    ASSERT_TRUE(tmux.wait_for_text("\u2580"));
    tmux.send_keys("Z n"); // save, and replace the existing file
    EXPECT_EQ(ended(), GetParam().exit_status) << tmux.text();
    expect_terminal_restored();
    EXPECT_TRUE(fs::exists(mark)) << "the signal never came";
    EXPECT_TRUE(read_bytes(dir + "/QUAD.PCX") == old);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalMidSave, testing::ValuesIn(SAVE_SIGNAL_CASES),
                         [](const testing::TestParamInfo<SaveSignalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
