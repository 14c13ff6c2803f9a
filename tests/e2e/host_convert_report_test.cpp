// What `lumo --save` says of each picture is what happened to it: a picture is written whole in
// a mode that holds it, or not at all with the reason, unless --cut asks for what a display
// holds; a run that fails says how; every line is safe for a terminal; read-only files and the
// scratch directories of live runs are left alone, those of dead runs are cleared.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// A picture of ImageMagick's making, of many colours in smooth runs.
void make_plasma(const std::string& path, int width, int height)
{
    const std::string command = "convert -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " -seed 7 plasma: " + quoted(path);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// ImageMagick's reading of a file, cut to the top-left width x height where asked.
ReadBack magick_read(const std::string& path, int width = 0, int height = 0)
{
    std::string after = width > 0 ? "-crop " + std::to_string(width) + "x" +
                                        std::to_string(height) + "+0+0 +repage ppm:-"
                                  : "ppm:-";
    return read_with_ppm_tool("convert", path, after);
}

void expect_same_picture(const ReadBack& made, const ReadBack& shown)
{
    ASSERT_TRUE(made.ok && shown.ok);
    EXPECT_EQ(shown.width, made.width);
    EXPECT_EQ(shown.height, made.height);
    EXPECT_TRUE(shown.rgb == made.rgb) << "the written picture differs from the picture";
}

class ConvertReport : public testing::Test {
  protected:
    void SetUp() override
    {
        if (!have_tool("convert"))
            GTEST_SKIP() << "ImageMagick's convert makes the pictures";
    }
};

struct WholeCase {
    const char* name;
    int width, height;
    const char* mode; // as the line says it
};
const WholeCase WHOLE_CASES[] = {
    {"small", 300, 180, "320x200x256"},
    {"wider_than_the_start_mode", 648, 521, "800x600x256"},
    {"taller_than_its_screen", 640, 700, "640x480x256"},
    {"only_on_a_larger_board", 1024, 768, "1024x768x256 on a Paradise board of 1 MB"},
};

class WholePicture : public ConvertReport, public testing::WithParamInterface<WholeCase> {};

// Without --mode the picture gets a mode that holds it whole, as F5 and F6 would find one: the
// program's own where it does, else the smallest, else one of a board that has it.
TEST_P(WholePicture, IsWrittenWholeInAModeThatHoldsIt)
{
    const WholeCase& c = GetParam();
    const std::string dir = scratch_directory(std::string("convert_whole_") + c.name);
    make_plasma(dir + "/pic.gif", c.width, c.height);
    const LumoRun run = run_lumo({"--save", "pcx", "pic.gif"}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.out.rfind(std::string("pic.gif -> PIC.PCX  ") + c.mode + "  ", 0), 0u) << run.out;
    expect_same_picture(magick_read(dir + "/pic.gif"), magick_read(dir + "/PIC.PCX"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholePicture, testing::ValuesIn(WHOLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture no display holds is not written, unless --cut asks for what the display holds.
TEST_F(ConvertReport, APictureNoDisplayHoldsIsWrittenOnlyCut)
{
    const std::string dir = scratch_directory("convert_too_large");
    make_plasma(dir + "/big.gif", 4000, 4000);
    LumoRun run = run_lumo({"--save", "pcx", "big.gif"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "big.gif: 4000x4000 is larger than any display holds\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"big.gif"});

    run = run_lumo({"--save", "pcx", "--cut", "big.gif"}, dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("big.gif -> BIG.PCX  640x480x256, cut to 640x819  ", 0), 0u) << run.out;
    expect_same_picture(magick_read(dir + "/big.gif", 640, 819), magick_read(dir + "/BIG.PCX"));

    // A mode asked for that does not hold the picture says so too.
    make_plasma(dir + "/wide.gif", 700, 300);
    run = run_lumo({"--save", "pcx", "--mode", "640x480", "wide.gif"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "wide.gif: 700x300 is larger than the mode 640x480x256 holds\n");
}

// A file that ends inside its picture, and a logical screen without pixels, are refused with
// their reasons; --cut writes what the file holds of the former.
TEST_F(ConvertReport, ABrokenFileIsRefusedWithItsReason)
{
    const std::string dir = scratch_directory("convert_broken");
    make_plasma(dir + "/whole.gif", 648, 521);
    Bytes bytes = read_bytes(dir + "/whole.gif");
    bytes.resize(3000);
    write_bytes(dir + "/CUT.GIF", bytes);
    GifFile empty = one_image_gif(16, 16, grey_table(4), pattern_pixels(16, 16, 4, 1));
    empty.width = 0;
    write_bytes(dir + "/EMPTY.GIF", make_gif(empty));

    LumoRun run = run_lumo({"--save", "pcx", "CUT.GIF", "EMPTY.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "CUT.GIF: the file ends before the picture does\n"
                       "EMPTY.GIF: its logical screen is 0x16, which holds no picture\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"CUT.GIF", "EMPTY.GIF", "whole.gif"}));

    run = run_lumo({"--save", "pcx", "--cut", "CUT.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("CUT.GIF -> CUT.PCX  800x600x256, the file ends before the picture "
                            "does  ",
                            0),
              0u)
        << run.out;
    EXPECT_TRUE(file_exists(dir + "/CUT.PCX"));
}

// What is not a regular file never reaches a run, and says what it is.
TEST(ConvertFailures, WhatIsNoFileSaysSo)
{
    const std::string dir = scratch_directory("convert_no_file");
    ASSERT_EQ(mkfifo((dir + "/PIPE.GIF").c_str(), 0600), 0);
    fs::create_directories(dir + "/DIR.GIF");
    const LumoRun run = run_lumo({"--save", "pcx", "PIPE.GIF", "DIR.GIF", "/dev/zero"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "PIPE.GIF: not a regular file\nDIR.GIF: is a directory\n"
                       "/dev/zero: not a regular file\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"DIR.GIF", "PIPE.GIF"}));
}

struct RunFault {
    const char* fault; // the write shim's LUMO_FAULT, at the save's first write
    const char* line;
};
const RunFault RUN_FAULTS[] = {
    {"enospc", "PIC.GIF: No space left on device"},
    {"efbig", "PIC.GIF: File too large"},
    {"eio", "PIC.GIF: Input/output error"},
    {"sigkill", "PIC.GIF: killed by signal 9 (Killed)"},
    {"sigterm", "PIC.GIF: killed by signal 15 (Terminated)"},
    {"sighup", "PIC.GIF: killed by signal 1 (Hangup)"},
};

// A run that fails on the host says how, and leaves nothing behind.
TEST(ConvertFailures, ARunThatFailsSaysHow)
{
    const std::string dir = scratch_directory("convert_faults");
    const std::string out = dir + "/out";
    fs::create_directories(out);
    write_bytes(dir + "/PIC.GIF",
                make_gif(one_image_gif(64, 40, spread_table(16), pattern_pixels(64, 40, 16, 2))));
    for (const RunFault& f : RUN_FAULTS) {
        SCOPED_TRACE(f.fault);
        const std::string command =
            std::string("export LD_PRELOAD=") + LUMO_WRITE_FAULTS +
            " ASAN_OPTIONS=verify_asan_link_order=0 LUMO_FAULT_DIR=" + quoted(out + "/*") +
            " LUMO_FAULT=" + f.fault + " LUMO_FAULT_AT=1; exec " + quoted(lumo_binary()) +
            " --save pcx --out out PIC.GIF";
        const LumoRun run = run_lumo({"-c", command}, dir, "/bin/bash");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, std::string(f.line) + "\n");
        EXPECT_TRUE(names_in(out).empty());
    }
}

// A run the host refuses to start says why. A limit of one process lets the converter run but
// not fork; root ignores the limit, so as root the converter runs as the user nobody.
TEST(ConvertFailures, ARefusedForkSaysWhy)
{
    const bool root = geteuid() == 0;
    const std::string as_user = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (root && std::system((as_user + "true 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "running as root without setpriv to drop privileges";
    const std::string dir = scratch_directory("convert_no_fork");
    fs::permissions(dir, fs::perms::all);
    write_bytes(dir + "/PIC.GIF",
                make_gif(one_image_gif(16, 16, grey_table(4), pattern_pixels(16, 16, 4, 8))));
    const LumoRun run = run_lumo({"-c", "exec " + as_user + "bash -c 'ulimit -u 1; exec " +
                                            lumo_binary() + " --save pcx PIC.GIF'"},
                                 dir, "/bin/sh");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "PIC.GIF: cannot start a run: Resource temporarily unavailable\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"PIC.GIF"});
}

// Names and option values reach the terminal without a control of either set, and a byte that
// is not UTF-8 is shown as "?"; well-formed letters stay.
TEST(ConvertFailures, EveryLineIsSafeForATerminal)
{
    const std::string dir = scratch_directory("convert_controls");
    const std::string name = "a\x9b"
                             "b\xc2\x9b"
                             "c\xff"
                             "d\x1b]2;T\x07"
                             "\xc3\xa9.gif";
    write_bytes(dir + "/" + name,
                make_gif(one_image_gif(16, 16, grey_table(4), pattern_pixels(16, 16, 4, 3))));
    LumoRun run = run_lumo({"--save", "pcx", name, "no\xc2\x85such.gif"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    const std::string shown = "a?b?c?d?]2;T?\xc3\xa9.gif";
    EXPECT_EQ(run.out.substr(0, shown.size() + 4), shown + " -> ") << run.out;
    EXPECT_NE(run.out.find("\nno?such.gif: No such file or directory\n"), std::string::npos)
        << run.out;

    run = run_lumo(
        {"-c", quoted(lumo_binary()) + " --save \"$(printf 'pcx\\033]2;T\\007')\" x.gif 2>&1"}, dir,
        "/bin/bash");
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_EQ(run.out, "lumo: unknown format \"pcx?]2;T?\" (try --save help)\n");
}

// A read-only output is left alone with or without --force, as the viewer's own save leaves it.
TEST(ConvertFailures, AReadOnlyOutputIsLeftAlone)
{
    const std::string dir = scratch_directory("convert_read_only");
    write_bytes(dir + "/PIC.GIF",
                make_gif(one_image_gif(16, 16, grey_table(4), pattern_pixels(16, 16, 4, 4))));
    write_bytes(dir + "/pic.pcx", {'o', 'l', 'd'});
    fs::permissions(dir + "/pic.pcx",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* force : {"--gif89", "--force"}) {
        SCOPED_TRACE(force);
        const LumoRun run = run_lumo({"--save", "pcx", force, "PIC.GIF"}, dir);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "PIC.GIF: pic.pcx is read-only; left alone\n");
        EXPECT_EQ(read_file(dir + "/pic.pcx"), "old");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"PIC.GIF", "pic.pcx"}));
    }
}

// A later run clears the scratch directories of runs that are gone, without a word, and keeps
// the one a live run holds.
TEST(ConvertFailures, ScratchDirectoriesOfDeadRunsAreCleared)
{
    const std::string dir = scratch_directory("convert_dead_runs");
    write_bytes(dir + "/PIC.GIF",
                make_gif(one_image_gif(16, 16, grey_table(4), pattern_pixels(16, 16, 4, 5))));
    for (const char* scratch : {".lumo-save-dead01", ".lumo-save-live01", ".lumo-save-old001"}) {
        fs::create_directories(dir + "/" + scratch + "/P");
        write_bytes(dir + "/" + scratch + "/PIC.PCX", {'x'});
    }
    write_bytes(dir + "/.lumo-save-dead01/lock", {});
    write_bytes(dir + "/.lumo-save-live01/lock", {});
    const int held = open((dir + "/.lumo-save-live01/lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string old = dir + "/.lumo-save-old001";
    ASSERT_EQ(std::system(("touch -d 2020-01-01 " + quoted(old)).c_str()), 0);

    const LumoRun run = run_lumo({"--save", "pcx", "PIC.GIF"}, dir);
    close(held);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("PIC.GIF -> PIC.PCX  320x200x256  ", 0), 0u) << run.out;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{".lumo-save-live01", "PIC.GIF", "PIC.PCX"}));
}

// After a converter is killed, its runs go on to their ends and their scratch directories stay;
// once they have ended, the next converter into that directory clears them. The kill comes once
// a run holds its lock: one killed before that leaves a directory that goes only after a minute.
TEST(ConvertFailures, AKilledConvertersScratchGoesWithTheNextRun)
{
    const std::string dir = scratch_directory("convert_killed");
    std::string names;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "P" + std::to_string(i) + ".GIF";
        write_bytes(dir + "/" + name, make_gif(one_image_gif(320, 200, spread_table(256),
                                                             pattern_pixels(320, 200, 256, i))));
        names += " " + name;
    }
    const std::string lumo = quoted(lumo_binary());
    const LumoRun killed = run_lumo(
        {"-c", lumo + " --save pcx" + names +
                   " >/dev/null & pid=$!; until compgen -G '.lumo-save-*/lock' >/dev/null; do sleep 0.01; "
                   "done; "
                   "kill -KILL $pid; wait $pid; ls -a | grep -c lumo-save"},
        dir, "/bin/bash");
    EXPECT_NE(killed.out, "0\n") << "the killed converter left no scratch directory";
    // The orphaned runs hold their locks until they end; a run before that keeps their directories.
    bool cleared = false;
    for (int attempt = 0; attempt < 300 && !cleared; ++attempt) {
        const LumoRun later = run_lumo({"--save", "tga", "--force", "P0.GIF"}, dir);
        ASSERT_EQ(later.exit_code, 0);
        ASSERT_EQ(later.out.rfind("P0.GIF -> P0.TGA  320x200x256  ", 0), 0u) << later.out;
        ASSERT_EQ(std::count(later.out.begin(), later.out.end(), '\n'), 1) << later.out;
        cleared = true;
        for (const std::string& name : names_in(dir))
            cleared = cleared && name.find(".lumo-save") == std::string::npos;
        if (!cleared)
            usleep(100000);
    }
    EXPECT_TRUE(cleared);
}

// An animation is saved as the run shows it before any delay: its first frame.
TEST(ConvertFailures, AnAnimationSaysItsFirstFrameWasWritten)
{
    const std::string dir = scratch_directory("convert_animation");
    GifFile gif = one_image_gif(16, 16, grey_table(4), pattern_pixels(16, 16, 4, 6));
    gif.signature = "GIF89a";
    gif.images.push_back(gif.images[0]);
    const Bytes control = extension_block(0xF9, {{0x00, 50, 0, 0}}); // half a second
    gif.between = {control, control, {}};
    write_bytes(dir + "/ANIM.GIF", make_gif(gif));
    GifFile still = gif;
    still.between.clear();
    write_bytes(dir + "/STILL.GIF", make_gif(still));

    const LumoRun run = run_lumo({"--save", "pcx", "ANIM.GIF", "STILL.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("ANIM.GIF -> ANIM.PCX  320x200x256, first frame  "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("STILL.GIF -> STILL.PCX  320x200x256  "), std::string::npos) << run.out;
}

} // namespace
