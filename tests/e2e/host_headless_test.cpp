/*
 * Drives lumo as a child process without a window and judges it from outside: by its exit code,
 * its output, and the shots and dumps it leaves in a directory made for the test. Scripts given
 * with --keys press the keys and take the shots, so a shot has to stand before the key that closes
 * what it shows. Picture tests hold a shot against ImageMagick's decode of the same GIF. Runs that
 * need a redirection or a changed environment go through /bin/sh, which makes shell quoting part
 * of the test data.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// The picture as ImageMagick decodes it, as a PNG.
bool reference_png(const std::string& gif, const std::string& png)
{
    // The single quotes carry spaces through the shell, so neither path may hold a single quote
    // itself. A missing convert gives a non-zero status too, and so false.
    std::string command = "convert '" + gif + "' '" + png + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The DAC keeps 6 bits of each component: a screen colour may be 3 below the file's.
int largest_difference(const ScreenImage& a, const ScreenImage& b)
{
    // Every index of a is used on b, so b must have at least as many pixels; callers cut the shot
    // to the reference's size first. An empty a gives 0, which would pass as a perfect match.
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
            // Both components become int before the subtraction, so a darker one gives a negative
            // number and not a huge unsigned one: 0xFC against 0xFF is -3, counted as 3.
            int d = int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF);
            largest = std::max(largest, std::abs(d));
        }
    return largest;
}

// lumo through the shell, so that its standard error can be looked at.
LumoRun run_with_stderr(const std::string& args, const std::string& dir, const std::string& err)
{
    // With exec lumo takes the shell's place, and the exit code is its own. args is pasted in
    // unquoted for the shell to split, so a value with spaces or braces brings its own quotes.
    return run_lumo({"-c", "exec '" + lumo_binary() + "' " + args + " 2>'" + err + "'"}, dir,
                    "/bin/sh");
}

class Headless : public testing::Test {
  protected:
    void SetUp() override
    {
        // copy_file throws when its target exists, so the scratch directory must not still hold
        // these two names from an earlier run.
        dir = scratch_directory("headless");
        fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "samples" / "BARS.GIF",
                      fs::path(dir) / "BARS.GIF");
        fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "samples" / "GRADIENT.GIF",
                      fs::path(dir) / "GRADIENT.GIF");
    }
    std::string dir;
};

TEST_F(Headless, ScreenshotOfAPictureMatchesTheDecodedFile)
{
    for (const char* name : {"BARS.GIF", "GRADIENT.GIF"}) {
        SCOPED_TRACE(name);
        // The shot is taken while the picture is up; only then does Enter end the run.
        LumoRun run = run_lumo({"--headless", "--keys", "{shot:seen.png}{Enter}", name}, dir);
        EXPECT_EQ(run.exit_code, 0);
        ScreenImage seen, expected;
        ASSERT_TRUE(read_png(dir + "/seen.png", seen));
        ASSERT_TRUE(reference_png(dir + "/" + name, dir + "/expected.png"));
        ASSERT_TRUE(read_png(dir + "/expected.png", expected));
        // The mode may be taller than the picture (640 x 350 is shown in 640 x 480).
        ASSERT_EQ(seen.width, expected.width);
        ASSERT_GE(seen.height, expected.height);
        // Keeps the leading pixels and drops the rows under the picture: for 640 x 350 in 640 x
        // 480, 224000 of 307200 remain. This lines up only because the widths were found equal
        // above.
        seen.pixels.resize(expected.pixels.size());
        EXPECT_LE(largest_difference(seen, expected), 3);
    }
}

TEST_F(Headless, ExitShotIsTheTextScreenAtTheFontsSize)
{
    LumoRun run =
        run_lumo({"--headless", "--keys", "{Enter}", "--shot", "end.png", "BARS.GIF"}, dir);
    EXPECT_EQ(run.exit_code, 0);
    ScreenImage end;
    ASSERT_TRUE(read_png(dir + "/end.png", end));
    // 80 x 25 characters of 8 x 16 pixels make 640 x 400.
    EXPECT_EQ(end.width, 640);
    EXPECT_EQ(end.height, 400);
}

TEST_F(Headless, AUsedUpScriptEndsTheProgramThroughCtrlC)
{
    // The script holds no key that leaves the menu, so the run can end only because the script
    // runs out.
    LumoRun run = run_lumo({"--headless", "--keys", "{text:menu.txt}", "--shot", "end.png"}, dir);
    EXPECT_GE(run.exit_code, 0); // the program's Ctrl-C handler chooses the code
    std::string menu = read_file(dir + "/menu.txt");
    EXPECT_NE(menu.find("BARS.GIF"), std::string::npos);
    EXPECT_NE(menu.find("GRADIENT.GIF"), std::string::npos);
    ScreenImage end;
    EXPECT_TRUE(read_png(dir + "/end.png", end)); // the exit cleanup ran
}

// A shot or dump that cannot be written says so on standard error; the run goes on, the
// program ends as it would, and the process's exit code is then 73, whatever the program's was.
struct UnwrittenCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Put between single quotes for the shell, so it may not contain one.
    const char* keys;
    const char* exit_shot; // --shot, or null
    const char* missing;   // the file that cannot be written
};
// Nothing creates nodir, so writing below it fails. The second shot, written.png, shows that the
// script went on after the failure. The last row has no Enter: it ends through Ctrl-C and must
// still give 73.
const UnwrittenCase UNWRITTEN_CASES[] = {
    {"exit_shot", "{Enter}", "nodir/end.png", "nodir/end.png"},
    {"shot", "{shot:nodir/a.png}{shot:written.png}{Enter}", nullptr, "nodir/a.png"},
    {"text", "{text:nodir/a.txt}{shot:written.png}{Enter}", nullptr, "nodir/a.txt"},
    {"attrs", "{attrs:nodir/a.att}{shot:written.png}{Enter}", nullptr, "nodir/a.att"},
    {"after_ctrl_c", "{shot:nodir/a.png}{shot:written.png}", nullptr, "nodir/a.png"},
};
// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// beside the one from Headless.
class UnwrittenOutput : public Headless, public testing::WithParamInterface<UnwrittenCase> {};

TEST_P(UnwrittenOutput, EndsWithExitCode73)
{
    const UnwrittenCase& c = GetParam();
    std::string args = "--headless --keys '" + std::string(c.keys) + "'";
    // A null must not reach std::string, so the option is left out altogether for those rows.
    if (c.exit_shot)
        args += " --shot " + std::string(c.exit_shot);
    const LumoRun run = run_with_stderr(args + " BARS.GIF", dir, dir + "/err.txt");
    EXPECT_EQ(run.exit_code, 73);
    EXPECT_NE(read_file(dir + "/err.txt").find(std::string("lumo: cannot write ") + c.missing),
              std::string::npos)
        << read_file(dir + "/err.txt");
    if (!c.exit_shot) {
        EXPECT_TRUE(fs::exists(dir + "/written.png")); // the script went on
    }
}
INSTANTIATE_TEST_SUITE_P(Files, UnwrittenOutput, testing::ValuesIn(UNWRITTEN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostPaths, AHostPathIsHandedOnInItsDosForm)
{
    // A short host path, so that its DOS form fits the program's 49-character buffers.
    char pattern[] = "/tmp/lumoXXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array, and
    // root is made from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path root = pattern;
    fs::create_directory(root / "long directory");
    fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "samples" / "BARS.GIF",
                  root / "long directory" / "bars.gif");
    LumoRun run = run_lumo(
        {"--headless", "--keys", "{text:menu.txt}{Esc}", (root / "long directory").string()},
        root.string());
    EXPECT_EQ(run.exit_code, 0);
    std::string menu = read_file((root / "menu.txt").string());
    // The menu is already in memory, so the directory can go before the checks, whether they pass
    // or not.
    fs::remove_all(root);
    // The alias drops the space, keeps six letters in capitals and adds a number: "long directory"
    // becomes LONGDI~1.
    EXPECT_NE(menu.find("\\LONGDI~1\\*.*"), std::string::npos) << menu;
    EXPECT_NE(menu.find("BARS.GIF"), std::string::npos);
}

TEST(HostPaths, AFileOpenedFromAFileManagerShows)
{
    // A file manager hands over one absolute path, spaces, long names and all; a deep one has
    // a DOS form longer than the program's buffers.
    struct Opened {
        const char* folder;
        const char* name;
    };
    // In turn: a short name in a folder with a space, a long name, a name with letters outside
    // ASCII, and a path too deep for the buffers.
    const Opened OPENED[] = {
        {"My Pictures", "bars.gif"},
        {"My Pictures", "Summer holiday at the sea.gif"},
        {"My Pictures", "\u00E9t\u00E9.gif"},
        {"My Pictures/Holidays 2025/Summer at the sea/Day one/Morning", "beach at noon.gif"},
    };
    char pattern[] = "/tmp/lumoXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path root = pattern;
    fs::path sample = fs::path(LUMO_SOURCE_DIR) / "samples" / "BARS.GIF";
    ScreenImage decoded;
    // One reference serves all the cases, since each opens a copy of the same sample.
    ASSERT_TRUE(reference_png(sample.string(), (root / "ref.png").string()) &&
                read_png((root / "ref.png").string(), decoded));
    for (const Opened& opened : OPENED) {
        fs::path file = root / opened.folder / opened.name;
        SCOPED_TRACE(file.string());
        // Accepts a folder that is already there, as the first three cases share one.
        fs::create_directories(file.parent_path());
        fs::copy_file(sample, file);
        // Without this, a run that writes no shot would be judged by the previous case's.
        fs::remove(root / "seen.png");
        LumoRun run = run_lumo({"--headless", "--keys", "{shot:seen.png}{Enter}", file.string()},
                               root.string());
        EXPECT_EQ(run.exit_code, 0);
        ScreenImage seen;
        if (!read_png((root / "seen.png").string(), seen)) {
            // Notes the failure and moves on, where an ASSERT would leave the test and skip the
            // remaining paths.
            ADD_FAILURE() << "the picture was not shown";
            continue;
        }
        ASSERT_EQ(seen.width, decoded.width);
        ASSERT_GE(seen.height, decoded.height);
        seen.pixels.resize(decoded.pixels.size());
        EXPECT_LE(largest_difference(seen, decoded), 3);
    }
    fs::remove_all(root);
}

struct UsageCase {
    // Shell text, not a list of arguments: '{Nope}' has its own quotes. In "--headless --keys" the
    // redirection that follows is taken by the shell, so --keys really comes last.
    const char* args;
    int exit_code;
    const char* said; // on standard error
};

const UsageCase USAGE_CASES[] = {
    {"--bogus BARS.GIF", 64, "unknown option --bogus"},
    {"--headless --keys '{Nope}' BARS.GIF", 64, "bad key script"},
    {"--headless --keys", 64, "--keys wants a value"},
    {"--scale 0 --headless", 64, "--scale"},
    {"--adapter cga --headless", 64, "--adapter"},
    {"--dos-memory 2000 --headless", 64, "--dos-memory"},
    {"--near-heap x --headless", 64, "--near-heap"},
};

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, RefusesBeforeAnythingRuns)
{
    std::string dir = scratch_directory("headless_usage");
    std::string err = dir + "/err.txt";
    LumoRun run = run_with_stderr(GetParam().args, dir, err);
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    EXPECT_TRUE(run.out.empty()) << run.out;
    std::string said = read_file(err);
    EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
    // The first newline must be the last character. Empty text would pass here, as both sides wrap
    // to npos, but the check above has already failed it.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

INSTANTIATE_TEST_SUITE_P(Options, Usage, testing::ValuesIn(USAGE_CASES));

// No display at all, or a DISPLAY that names no X server: SDL's offscreen driver is no window.
class NoDisplay : public testing::TestWithParam<const char*> {};

TEST_P(NoDisplay, WithoutKeysOrATerminalSaysSoAndEnds)
{
    std::string dir = scratch_directory("headless_display");
    std::string err = dir + "/err.txt";
    // If lumo waited instead of ending, timeout would stop it after 20 seconds with a status other
    // than 64. Input from /dev/null keeps a developer's own terminal from being found there.
    LumoRun run = run_lumo({"-c", std::string(GetParam()) + " WAYLAND_DISPLAY= exec timeout 20 '" +
                                      lumo_binary() + "' 2>'" + err + "' </dev/null"},
                           dir, "/bin/sh");
    EXPECT_EQ(run.exit_code, 64);
    std::string said = read_file(err);
    // Libraries may print lines of their own first, so the search for the newline starts at lumo's
    // message.
    size_t ours = said.find("lumo: no display");
    ASSERT_NE(ours, std::string::npos) << said;
    EXPECT_EQ(said.find('\n', ours), said.size() - 1) << "one line, the last: " << said;
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay, testing::Values("DISPLAY=", "DISPLAY=:4711"));

TEST(HostOptions, HelpListsTheOptionsAndPointsAtTheProgramsOwn)
{
    LumoRun run = run_lumo({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    for (const char* option :
         {"--headless", "--keys", "--shot", "--adapter", "--scale", "--fullscreen", "--no-linger",
          "--dos-memory", "--near-heap", "-h, --help", "lumo /?"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    LumoRun short_form = run_lumo({"-h", "/?"});
    EXPECT_EQ(short_form.exit_code, 0);
    EXPECT_EQ(short_form.out, run.out) << "-h is --help, before any DOS argument is read";
}

TEST(HostOptions, VersionPrintsTheProjectsVersion)
{
    LumoRun run = run_lumo({"--version"});
    EXPECT_EQ(run.exit_code, 0);
    // Joined by the compiler, so LUMO_VERSION must be defined as a string literal.
    EXPECT_EQ(run.out, "lumo " LUMO_VERSION "\n");
}

TEST(HostOptions, KeysWithoutADisplayRunHeadless)
{
    std::string dir = scratch_directory("headless_keys");
    fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "samples" / "BARS.GIF", fs::path(dir) / "BARS.GIF");
    // --headless is left out on purpose: --keys with an empty DISPLAY has to be enough. With no
    // file named, Esc leaves the menu.
    LumoRun run =
        run_lumo({"-c", "DISPLAY= exec '" + lumo_binary() + "' --keys '{Esc}'"}, dir, "/bin/sh");
    EXPECT_EQ(run.exit_code, 0);
}

} // namespace
