// "/9": a GIF89a file without graphic controls, its other extension blocks and all, is shown as
// the same bytes signed GIF87a are, in every run mode; without the switch it is refused as
// before, and saves stay GIF87a.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

// Two images, the second drawn over the first, with blocks a GIF89a writer puts around them
// that change nothing drawn: a looping application block and a comment.
GifFile animation(const std::string& signature)
{
    GifFile gif;
    // The signature is all that differs between the two files a test compares; the GIF87a twin
    // carries the same extension blocks.
    gif.signature = signature;
    gif.width = 64;
    gif.height = 40;
    gif.global_table = spread_table(4);
    GifImage first;
    first.width = 64;
    first.height = 40;
    first.pixels = pattern_pixels(64, 40, 4, 3);
    GifImage second;
    second.left = 10;
    second.top = 5;
    second.width = 20;
    second.height = 10;
    // 20 x 10 pixels, all of colour 2, so the second image shows as a plain patch on the pattern.
    second.pixels = Bytes(200, 2);
    gif.images = {first, second};
    Bytes before = extension_block(
        0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {0x01, 0x00, 0x00}});
    Bytes between = extension_block(0xFE, {Bytes{'m', 'a', 'd', 'e'}});
    // Three places for two images: before the first, between them, and after the last, which stays
    // empty.
    gif.between = {before, between, {}};
    return gif;
}

struct Outcome {
    int exit_code = -1;
    // Stays empty when no screenshot could be read.
    std::vector<uint32_t> shot;
    std::string text;
};

Outcome run_in(const std::string& dir, const std::vector<std::string>& args,
               const std::string& keys)
{
    std::vector<std::string> all = {"--headless", "--keys", keys, "--shot", dir + "/end.png"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome outcome;
    outcome.exit_code = run_lumo(all, dir).exit_code;
    ScreenImage shot;
    // The shot taken by the key script comes first; end.png stands in for the modes whose script
    // takes none, such as keep_screen.
    if (read_png(dir + "/shown.png", shot) || read_png(dir + "/end.png", shot))
        outcome.shot = shot.pixels;
    for (const std::string& row : read_text_dump(dir + "/text.txt"))
        outcome.text += row + "\n";
    return outcome;
}

struct ModeCase {
    const char* name;
    std::vector<std::string> args; // "/9" is added for the GIF89a file
    const char* keys;
};
// The names become parts of test names, so they may hold only letters, digits and underscores.
// With /R no key is read, hence the empty script: the picture is still on the screen at the end.
const ModeCase MODE_CASES[] = {
    {"single_picture", {"PIC.GIF"}, "{shot:shown.png}{Esc}{text:text.txt}"},
    {"menu", {}, "{Enter}{shot:shown.png}{Esc}{text:text.txt}{Esc}"},
    {"menu_information", {}, "{F3}{text:text.txt}{Esc}"},
    {"slide_show", {"/@SHOW"}, "{shot:shown.png}x"},
    {"keep_screen", {"/R", "PIC.GIF"}, ""},
};

class Gif89 : public testing::TestWithParam<ModeCase> {
  protected:
    void SetUp() override
    {
        // Each signature gets its own directory but the same file names, so the texts on the
        // screen can be compared as they are.
        for (const char* signature : {"GIF87a", "GIF89a"}) {
            std::string dir = scratch_directory(std::string("gif89_") + signature);
            write_bytes(dir + "/PIC.GIF", make_gif(animation(signature)));
            write_bytes(dir + "/SHOW.SLD", Bytes{'P', 'I', 'C', '.', 'G', 'I', 'F', '\r', '\n'});
            (signature[4] == '7' ? dir87 : dir89) = dir;
        }
    }
    std::string dir87, dir89;
};

TEST_P(Gif89, ShowsTheFileAsItsGif87aTwin)
{
    const ModeCase& c = GetParam();
    std::vector<std::string> with_switch = c.args;
    // Put in front, so the switch comes before the file name or "/@SHOW".
    with_switch.insert(with_switch.begin(), "/9");
    Outcome twin = run_in(dir87, c.args, c.keys);
    Outcome read = run_in(dir89, with_switch, c.keys);
    EXPECT_EQ(read.exit_code, twin.exit_code);
    // Two empty shots would count as equal, so the twin must have produced one.
    ASSERT_FALSE(twin.shot.empty());
    // Compared inside EXPECT_TRUE so that a failure doesn't print every pixel.
    EXPECT_TRUE(read.shot == twin.shot) << "the screens differ";
    EXPECT_EQ(read.text, twin.text);
    // Had both files been refused alike, the comparisons above would still pass; this catches it.
    EXPECT_EQ(read.text.find("not a valid GIF"), std::string::npos) << read.text;
}

INSTANTIATE_TEST_SUITE_P(RunModes, Gif89, testing::ValuesIn(MODE_CASES),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

// TEST_F runs this once, without a parameter: it may use the directories from SetUp but must not
// call GetParam.
TEST_F(Gif89, WithoutTheSwitchIsRefusedAsBefore)
{
    Outcome menu = run_in(dir89, {}, "{Enter}{text:text.txt}{Esc}");
    EXPECT_EQ(menu.exit_code, 0);
    EXPECT_NE(menu.text.find("PIC.GIF is not a valid GIF file"), std::string::npos) << menu.text;
    // The menu reports the refusal on the screen and still ends with 0; with /R the exit code has
    // to carry it.
    EXPECT_EQ(run_in(dir89, {"/R", "PIC.GIF"}, "").exit_code, 254);
}

TEST_F(Gif89, ASaveOfTheFileIsGif87a)
{
    ASSERT_EQ(run_in(dir89, {"/9", "PIC.GIF"}, "GyPLAIN{Enter}{Enter}").exit_code, 0);
    Bytes saved = read_bytes(dir89 + "/PLAIN.GIF");
    // Makes sure that there are six bytes to read for the signature.
    ASSERT_GT(saved.size(), 6u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF87a");
}

} // namespace

namespace {

TEST(Gif89Help, TheHelpAndTheManualPageSayFirstThatSlash9ReadsGif89a)
{
    LumoRun help = run_lumo({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    std::string first_line = help.out.substr(0, help.out.find('\n'));
    EXPECT_NE(first_line.find("/9 reads GIF89a"), std::string::npos) << first_line;
    std::string page = read_file(std::string(LUMO_BINARY_DIR) + "/lumo.1");
    size_t name = page.find(".SH NAME\n");
    // Without this stop, adding 9 to npos would wrap round and pick some other line.
    ASSERT_NE(name, std::string::npos);
    // The heading and its newline are 9 characters, so name + 9 is the start of the line below it,
    // cut at its own newline.
    std::string name_line = page.substr(name + 9, page.find('\n', name + 9) - (name + 9));
    EXPECT_NE(name_line.find("/9 reads GIF89a"), std::string::npos) << name_line;
}

} // namespace
