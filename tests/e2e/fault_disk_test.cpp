// Saves and loads that meet a disk that refuses them: full, not writable, read-only, not ready.
// Each run checks the words on the screen, the exit code and what is left on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/app_run.h"
#include "tests/support/fault_screens.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

constexpr int CELL_HEIGHT = QUIET_PICTURE_CELL_HEIGHT;
constexpr int RESULT_ROW = 4;
constexpr int PRESS_ENTER_ROW = 5;
constexpr const char* CRITICAL_MESSAGE =
    "File read/write error-drive may be open or disk unformatted";
constexpr int CRITICAL_ERROR_CODE = 2;

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

ScreenImage shot(const std::string& path)
{
    ScreenImage image;
    EXPECT_TRUE(read_png(path, image)) << path;
    return image;
}

// The writer's result words on row 4 and its prompt on row 5, over the black top of PIC.GIF.
void expect_result_words(const ScreenImage& screen, const std::string& result)
{
    EXPECT_TRUE(quiet_picture_row_reads(screen, RESULT_ROW, result))
        << "row 4 should read \"" << result << "\"";
    EXPECT_TRUE(quiet_picture_row_reads(screen, PRESS_ENTER_ROW, "Press Enter to continue"));
}

struct SaveKey {
    const char* name;
    const char* key;
    const char* extension;
};
const SaveKey SAVE_KEYS[] = {{"pcx", "Z", ".PCX"}, {"targa", "T", ".TGA"}, {"halo", "C", ".CUT"}};

class FullDisk : public testing::TestWithParam<SaveKey> {};

// A process limited to files of 16 KB sees the save's writes come back short, as on a full disk;
// its screenshots still fit.
TEST_P(FullDisk, SaysSoOverThePictureAndLeavesNoPartialFile)
{
    const std::string dir = scratch_directory("fault_full");
    write_quiet_top_picture(dir + "/PIC.GIF");
    const std::string keys = std::string(GetParam().key) + "{shot:full.png}{Enter}{Enter}";
    const std::string command = "ulimit -f 16; trap '' XFSZ; exec " + quoted(lumo_binary()) +
                                " --headless --keys " + quoted(keys) + " --shot end.png PIC.GIF";
    const LumoRun run = run_lumo({"-c", command}, dir, "/bin/bash");
    EXPECT_EQ(run.exit_code, 0); // the first Enter answers the failure's wait, the second ends
    EXPECT_FALSE(file_exists(dir + "/PIC" + GetParam().extension));
    expect_result_words(shot(dir + "/full.png"), "File error, disk probably full");
    EXPECT_TRUE(is_text_screen(shot(dir + "/end.png")));
}
INSTANTIATE_TEST_SUITE_P(Writers, FullDisk, testing::ValuesIn(SAVE_KEYS),
                         [](const auto& info) { return std::string(info.param.name); });

bool have_command(const std::string& probe)
{
    return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Without write permission on the directory the output cannot be created: "Can't open" with
// the name, and the picture stays on the screen around the two rows of words.
TEST(LockedDirectory, SaysCantOpenWithTheNameAndKeepsThePicture)
{
    const std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
    if (!have_command(as_nobody + " " + quoted(lumo_binary()) + " --help"))
        GTEST_SKIP() << "cannot run the program as another user";
    const std::string dir = scratch_directory("fault_locked");
    const std::string out = dir + "/out";
    const std::string locked = dir + "/locked";
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    ASSERT_EQ(chmod(out.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    write_quiet_top_picture(locked + "/PIC.GIF");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const std::string keys =
        "{shot:" + out + "/before.png}Z{shot:" + out + "/failed.png}{Enter}" + "{Enter}";
    const LumoRun run = run_lumo({"-c", as_nobody + " " + quoted(lumo_binary()) +
                                            " --headless --keys " + quoted(keys) + " PIC.GIF"},
                                 locked, "/bin/sh");
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(file_exists(locked + "/PIC.PCX"));
    const ScreenImage before = shot(out + "/before.png");
    const ScreenImage failed = shot(out + "/failed.png");
    expect_result_words(failed, "Can't open PIC.PCX");
    ASSERT_EQ(before.pixels.size(), failed.pixels.size());
    const size_t words_begin = size_t(RESULT_ROW * CELL_HEIGHT) * size_t(before.width);
    const size_t words_end = size_t((PRESS_ENTER_ROW + 1) * CELL_HEIGHT) * size_t(before.width);
    size_t changed = 0;
    for (size_t i = 0; i < before.pixels.size(); i++)
        if ((i < words_begin || i >= words_end) && before.pixels[i] != failed.pixels[i])
            changed++;
    EXPECT_EQ(changed, 0u) << "the picture around the words changed";
}

// A file system mounted read-only refuses the save's file: DOS takes that as a write-protected
// disk, a critical error, and the program ends with its message and code 2.
TEST(ReadOnlyFileSystem, SaveGivesTheCriticalErrorAndCodeTwo)
{
    if (!have_command("unshare -m true") && !have_command("unshare -rm true"))
        GTEST_SKIP() << "no mount namespace for a read-only bind mount";
    const std::string unshare = have_command("unshare -m true") ? "unshare -m" : "unshare -rm";
    const std::string dir = scratch_directory("fault_readonly");
    const std::string out = dir + "/out";
    const std::string disk = dir + "/disk";
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    write_quiet_top_picture(disk + "/PIC.GIF");
    const std::string inner = "mount --bind -o ro " + disk + " " + disk + " && cd " + disk +
                              " && exec " + quoted(lumo_binary()) +
                              " --headless --keys Z{Enter} --shot " + out + "/end.png PIC.GIF";
    if (!have_command(unshare + " sh -c 'mount --bind -o ro " + out + " " + out + "'"))
        GTEST_SKIP() << "read-only bind mounts are not allowed here";
    const LumoRun run = run_lumo({"-c", unshare + " sh -c " + quoted(inner)}, dir, "/bin/sh");
    EXPECT_EQ(run.exit_code, CRITICAL_ERROR_CODE);
    EXPECT_NE(run.out.find(CRITICAL_MESSAGE), std::string::npos) << run.out;
    EXPECT_FALSE(file_exists(disk + "/PIC.PCX"));
    EXPECT_TRUE(is_text_screen(shot(out + "/end.png")));
}

// Drive A: is never ready: naming it on the command line or typing it as a save's new name
// ends the program through the critical-error handler.
struct DriveCase {
    const char* name;
    const char* keys;
    const char* argument;
};
const DriveCase DRIVE_CASES[] = {
    {"picture_on_the_command_line", "{Enter}", "A:\\X.GIF"},
    {"typed_save_name", "ZYA:X.PCX{Enter}{Enter}", "PIC.GIF"},
};

class DriveA : public testing::TestWithParam<DriveCase> {};

TEST_P(DriveA, GivesTheCriticalErrorAndCodeTwo)
{
    const std::string dir = scratch_directory("fault_drive_a");
    write_quiet_top_picture(dir + "/PIC.GIF");
    const Bytes existing = {'o', 'l', 'd'};
    write_bytes(dir + "/PIC.PCX", existing); // so the save asks for another name
    const LumoRun run = run_lumo(
        {"--headless", "--keys", GetParam().keys, "--shot", "end.png", GetParam().argument}, dir);
    EXPECT_EQ(run.exit_code, CRITICAL_ERROR_CODE);
    EXPECT_NE(run.out.find(CRITICAL_MESSAGE), std::string::npos) << run.out;
    EXPECT_EQ(read_bytes(dir + "/PIC.PCX"), existing);
    EXPECT_TRUE(is_text_screen(shot(dir + "/end.png")));
}
INSTANTIATE_TEST_SUITE_P(Ways, DriveA, testing::ValuesIn(DRIVE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
