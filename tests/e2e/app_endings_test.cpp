// Every way the program ends, with its words on standard output and its return code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Compared with the whole of standard output, so each space and newline counts. Only runs that end
// normally after showing a picture or a menu expect it; a failed load also returns 0 but prints
// nothing.
const char CLOSING_NOTICE[] = "\n"
                              "     lumo - a picture viewer for GIF87a files\n"
                              "     Made by the lumo project\n"
                              "     Shows GIF87a pictures on EGA, VGA and Super-VGA screens\n"
                              "\n";

// A directory with one small picture, BIRD.GIF (200 x 100).
struct Endings : testing::Test {
    std::string dir;
    void SetUp() override
    {
        dir = scratch_directory("app_endings");
        GifFile gif;
        gif.width = 200;
        gif.height = 100;
        // Sixteen table entries match the sixteen colours asked of pattern_pixels below, so each
        // pixel has an entry.
        gif.global_table = spread_table(16);
        GifImage image;
        image.width = 200;
        image.height = 100;
        image.pixels = pattern_pixels(200, 100, 16, 1);
        gif.images = {image};
        write_bytes(dir + "/bird.gif", make_gif(gif));
        // Five bytes are fewer than the six of a GIF signature, so this file opens but cannot pass
        // as a picture. Both files have lower-case names while most arguments are upper-case, so
        // the cases also cover finding a name in either case.
        write_bytes(dir + "/notgif.gif", Bytes{'h', 'e', 'l', 'l', 'o'});
        fs::create_directories(dir + "/empty");
    }
    // Runs the program with the fixture's options ahead of the case's own arguments. An empty
    // `where` means the scratch directory, so the relative names in the table are looked up there.
    LumoRun run(const std::string& keys, const std::vector<std::string>& args,
                const std::string& where = "")
    {
        // --keys is passed even when the script is empty: a run that shows BIRD and then wants a
        // key finds the script used up and ends as if by Ctrl-C.
        std::vector<std::string> all = {"--headless", "--keys", keys};
        all.insert(all.end(), args.begin(), args.end());
        return run_lumo(all, where.empty() ? dir : where);
    }
};

struct EndingCase {
    const char* title;
    const char* keys;
    std::vector<std::string> args;
    int code;
    const char* out; // null: not checked
};

// Endings is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Ending : public Endings, public testing::WithParamInterface<EndingCase> {};

TEST_P(Ending, PrintsItsWordsAndReturnsItsCode)
{
    const EndingCase& c = GetParam();
    SCOPED_TRACE(c.title);
    LumoRun r = run(c.keys, c.args);
    EXPECT_EQ(r.exit_code, c.code);
    // Null skips the comparison, while an empty string demands that nothing was printed.
    if (c.out != nullptr) {
        EXPECT_EQ(r.out, c.out);
    }
}

// With /R the return code carries a result: 200 is the width of BIRD.GIF, and 255 reports the
// failed load that returns 0 without the switch. The switch is tried before and after the name,
// and in both cases. The refused name has 50 characters before its extension, 54 in all, and the
// message must repeat it in full.
const EndingCase ENDING_CASES[] = {
    {"viewed and left with Enter", "{Enter}", {"BIRD"}, 0, CLOSING_NOTICE},
    {"viewed and left with Esc", "{Esc}", {"bird.gif"}, 0, CLOSING_NOTICE},
    {"a picture that cannot be opened", "", {"NOFILE"}, 0, ""},
    {"a file that is not a GIF", "", {"NOTGIF"}, 0, ""},
    {"keep screen returns the width drawn", "", {"BIRD", "/R"}, 200, ""},
    {"keep screen after a failed load returns its status", "", {"/r", "NOFILE"}, 255, ""},
    {"Ctrl-C while viewing", "{Ctrl-C}", {"BIRD"}, EXIT_AFTER_CTRL_C, ""},
    {"the key script used up", "", {"BIRD"}, EXIT_AFTER_CTRL_C, ""},
    {"help screen", "", {"/?"}, EXIT_AFTER_HELP, ""},
    {"help screen ends before later arguments", "", {"/?", "/C"}, EXIT_AFTER_HELP, ""},
    // A directory without pictures names nothing to show.
    {"an empty directory as argument", "", {"empty"}, 0, ""},
    {"slide file missing", "", {"/@NOPE"}, EXIT_SLIDE_FILE_MISSING, "Can't open NOPE.sld\n"},
    {"a drive that is not ready",
     "",
     {"A:\\PICS\\*.GIF"},
     EXIT_CRITICAL_ERROR,
     "File read/write error-drive may be open or disk unformatted"},
    {"mode spec error", "", {"/EGA800,600"}, 0, "Video mode spec error\n"},
    {"mode spec error after a good one",
     "",
     {"/EGA800,600,0X29", "/EGA"},
     0,
     "Video mode spec error\n"},
    {"a ninth mode spec",
     "",
     {"/EGA1,1,1", "/EGA2,1,1", "/EGA3,1,1", "/EGA4,1,1", "/EGA5,1,1", "/EGA6,1,1", "/EGA7,1,1",
      "/EGA8,1,1", "/EGA9,1,1"},
     EXIT_ARGUMENT_REFUSED,
     "Too many video mode specs: at most 8 /EGA switches\n"},
    {"an overlong name",
     "",
     {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMN.GIF"},
     EXIT_ARGUMENT_REFUSED,
     "Argument too long: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMN.GIF\n"},
    {"an overlong slide file name",
     "",
     {"/@abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn"},
     EXIT_ARGUMENT_REFUSED,
     "Argument too long: /@ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMN\n"},
    {"an overlong directory",
     "",
     {std::string(70, 'D') + "\\X.GIF"},
     EXIT_ARGUMENT_REFUSED,
     nullptr},
};
// No name generator is given, so tests are numbered by row and inserting a row renumbers those
// after it. The title appears only in failure output, through SCOPED_TRACE.
INSTANTIATE_TEST_SUITE_P(Cases, Ending, testing::ValuesIn(ENDING_CASES));

TEST_F(Endings, NoAdapterComesBeforeEverythingElse)
{
    const char message[] = "You need an EGA with 128K or more video memory to run this program\n";
    // Help, a picture and an empty command line would each end differently with an adapter
    // present. The loop variable is a copy because the adapter option is inserted into it below.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"/C"}, {"/?"}, {"BIRD"}, {}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        args.insert(args.begin(), {"--adapter", "none"});
        LumoRun r = run("", args);
        // A failed load under /R returns 255 too, but silently; the message tells the two endings
        // apart.
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.out, message);
    }
}

TEST_F(Endings, MenuWithoutFilesEndsWithItsCode)
{
    // The empty directory is the working directory here, so the menu has nothing to list. Named as
    // an argument, as in the table above, the same directory ends the run with 0 and no words.
    LumoRun r = run("", {}, dir + "/empty");
    EXPECT_EQ(r.exit_code, EXIT_NO_FILES);
    EXPECT_EQ(r.out, "No files found\n");
}

TEST_F(Endings, EgaAdapterRunsTheProgram)
{
    LumoRun r = run("{Enter}", {"--adapter", "ega", "BIRD"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, CLOSING_NOTICE);
}

TEST_F(Endings, HostPathOfADirectoryGivesItsMenu)
{
    // The menu lists BIRD.GIF; Esc leaves it and the program ends normally.
    LumoRun r = run("{Esc}", {fs::absolute(dir).string()}, dir + "/empty");
    // The run starts in the empty directory, so ignoring the argument would give EXIT_NO_FILES
    // instead. The absolute path begins with a slash, as switches do, and must still be taken as a
    // path.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, CLOSING_NOTICE);
}

} // namespace
