// The command file of a slide show and the order, kinds and timing of its loads, and the
// single-file mode, through a recording show function handed to them.
#include "ui/slide_show.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/run_state.h"
#include "platform/display_output.h"
#include "platform/runtime_library.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace {

struct Load {
    std::string path;
    ShowKind kind;
    int32_t time;
};
std::vector<Load> loads;
// recording_show is a plain function without state of its own, so its log and its scripted answer
// are globals, which SetUp resets. An empty answer means the default results.
std::function<int16_t(const Load&)> answer;

int16_t recording_show(const char* path, ShowKind kind)
{
    // Recorded before answering, so that a scripted answer can count the current load:
    // loads.size() is 1 during the first one.
    loads.push_back({path, kind, time_seconds()});
    return answer ? answer(loads.back()) : int16_t(kind == SHOW_FROM_MEMORY ? 0 : 320);
}

class SlideFile : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override
    {
        boot_machine(CHIP_TSENG);
        loads.clear();
        answer = nullptr;
        dir = scratch_directory("ui_slide_file");
        snprintf(dir_part, DIR_PART_SIZE, "C:\\PICS\\");
        slides_active = true;
        keep_screen = false;
    }
    void TearDown() override
    {
        dir_part[0] = '\0';
        slides_active = false;
        answer = nullptr;
    }
    int16_t run(const std::string& commands, const std::string& keys)
    {
        write_bytes(dir + "/DEMO.SLD", Bytes(commands.begin(), commands.end()));
        set_key_script(keys);
        // The name goes in without .SLD, so each run also depends on the extension being added.
        // The keys are set beforehand because the call comes back only when the show has ended.
        std::string name = dos_path(dir + "/DEMO");
        return run_slide_file(name.c_str(), recording_show);
    }
    std::vector<std::string> names(ShowKind kind)
    {
        std::vector<std::string> found;
        for (const Load& l : loads)
            if (l.kind == kind)
                found.push_back(l.path.substr(strlen("C:\\PICS\\")));
        return found;
    }
    // Seconds between the first two pictures put on the screen from memory.
    int32_t delay_seen()
    {
        std::vector<int32_t> times;
        for (const Load& l : loads)
            if (l.kind == SHOW_FROM_MEMORY)
                times.push_back(l.time);
        return times.size() < 2 ? -1 : times[1] - times[0];
    }
};

TEST_F(SlideFile, ShowsThePicturesInTurnUntilAKey)
{
    int16_t status = run("D 8\r\nBIRD.GIF\r\nTIGER.GIF\r\nFISH\r\n", "{wait:20}x");
    // Showing from memory answers 0 here, so 320 is the result of a load that decoded a picture,
    // although the last call of all was a display.
    EXPECT_EQ(status, 320) << "the last load's result";
    // The first picture goes straight to the screen and each later one takes two loads, decode and
    // display: 1 + 3 * 2 = 7.
    ASSERT_GE(loads.size(), 7u);
    EXPECT_EQ(loads[0].path, "C:\\PICS\\BIRD.GIF");
    EXPECT_EQ(loads[0].kind, SHOW_DIRECT);
    const std::vector<std::string> expected = {"TIGER.GIF", "FISH", "BIRD.GIF"};
    std::vector<std::string> shown = names(SHOW_FROM_MEMORY);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3), expected);
    EXPECT_EQ(names(SHOW_TO_MEMORY), shown) << "each shown picture was decoded first";
    EXPECT_EQ(delay_seen(), 8);
    EXPECT_EQ(loads.back().kind, SHOW_FROM_MEMORY) << "the key takes effect after a display";
    EXPECT_TRUE(text_mode_active());
}

struct DelayCase {
    const char* commands;
    int32_t delay;
};
// 0 is raised to 1 and large numbers are held at 32767. Blanks between digits and words after them
// are passed over, so "1 0" is 10. The last D line sets the delay for the whole show, even for
// pictures listed above it, and without one the delay is 5.
const DelayCase DELAY_CASES[] = {
    {"D 0\r\nA\r\nB\r\n", 1},
    {"D 1 0\r\nA\r\nB\r\n", 10},
    {"D 10 seconds\r\nA\r\nB\r\n", 10},
    {"d 3\r\nA\r\nB\r\n", 3},
    {"D 2\r\nA\r\nD 4\r\nB\r\nD 6\r\n", 6},
    {"A\r\nB\r\n", 5},
    {"D 99999999\r\nA\r\nB\r\n", 32767},
};
class Delay : public SlideFile, public testing::WithParamInterface<DelayCase> {};
TEST_P(Delay, TheLastDelayLineCounts)
{
    // Three delays leave time for the two displays that delay_seen compares. For 32767 the wait is
    // cut from 98301 to 86400 seconds, still more than two delays, 65534.
    int32_t wait = GetParam().delay * 3 < 86400 ? GetParam().delay * 3 : 86400;
    std::string keys = "{wait:" + std::to_string(wait) + "}x";
    ASSERT_GE(run(GetParam().commands, keys), 0);
    EXPECT_EQ(delay_seen(), GetParam().delay);
    for (const Load& l : loads)
        EXPECT_TRUE(l.path == "C:\\PICS\\A" || l.path == "C:\\PICS\\B") << l.path;
}
INSTANTIATE_TEST_SUITE_P(Lines, Delay, testing::ValuesIn(DELAY_CASES));

struct NameCase {
    const char* title;
    const char* commands;
    std::vector<std::string> names; // the first pictures, in the order loaded
};
// A lone picture follows itself, which is why the end-of-file cases expect A.GIF three times.
// Their strings are split after the control byte because a hex escape takes in every hex digit
// that follows, and the B of B.GIF is one.
const NameCase NAME_CASES[] = {
    {"D1 without a blank is a picture", "D1\r\nB\r\n", {"D1", "B", "D1"}},
    {"names are taken unchanged",
     "  bird.gif\r\n\tCat.Gif\r\n",
     {"bird.gif", "Cat.Gif", "bird.gif"}},
    {"long names are cut at 13",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ.GIF\r\nB\r\n",
     {"ABCDEFGHIJKLM", "B", "ABCDEFGHIJKLM"}},
    {"LF line ends", "A.GIF\nB.GIF\n", {"A.GIF", "B.GIF", "A.GIF"}},
    {"a last line without CR", "A.GIF\r\nB.GIF", {"A.GIF", "B.GIF", "A.GIF"}},
    {"Ctrl-Z ends the file",
     "A.GIF\r\n\x1a"
     "B.GIF\r\n",
     {"A.GIF", "A.GIF", "A.GIF"}},
    {"FFh ends the file",
     "A.GIF\r\n\xff"
     "B.GIF\r\n",
     {"A.GIF", "A.GIF", "A.GIF"}},
};
class Names : public SlideFile, public testing::WithParamInterface<NameCase> {};
TEST_P(Names, PictureLinesGiveTheNames)
{
    // No case sets a delay, so the default of 5 seconds applies and 14 seconds cover the three
    // pictures compared.
    ASSERT_GE(run(GetParam().commands, "{wait:14}x"), 0);
    std::vector<std::string> loaded;
    // Displays from memory are left out, as they repeat the name just decoded.
    for (const Load& l : loads)
        if (l.kind != SHOW_FROM_MEMORY && loaded.size() < GetParam().names.size())
            loaded.push_back(l.path.substr(strlen("C:\\PICS\\")));
    EXPECT_EQ(loaded, GetParam().names);
}
INSTANTIATE_TEST_SUITE_P(Lines, Names, testing::ValuesIn(NAME_CASES),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // blanks and hyphens are replaced. Titles must still differ
                             // afterwards.
                             std::string name;
                             for (const char* c = info.param.title; *c; c++)
                                 name += isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(SlideFile, OnlyTheFirstFiveThousandBytesAreRead)
{
    // "A", CR and LF are 3 bytes and the blanks 4997, so B is at offset 5000, the first byte not
    // read.
    std::string commands = "A\r\n" + std::string(4997, ' ') + "B\r\nC\r\n";
    ASSERT_GE(run(commands, "{wait:30}x"), 0);
    for (const Load& l : loads)
        EXPECT_EQ(l.path, "C:\\PICS\\A") << "B and C lie beyond byte 5000";
}

TEST_F(SlideFile, AFileWithoutPicturesEndsAtOnce)
{
    int16_t status = run("D 5\r\n\r\n", "");
    EXPECT_EQ(status, ERR_FILE);
    EXPECT_TRUE(loads.empty());
    EXPECT_NE(strstr(picture_path, "DEMO.sld"), nullptr) << picture_path;
}

TEST_F(SlideFile, AFailedFirstPictureIsPassedOverAndALaterOneEndsTheShow)
{
    // A fails as the very first load, B is decoded and shown, and C fails while being decoded,
    // which makes the four loads counted below. The wait of 1000 seconds is far longer than the
    // show lasts, so it is the failure that ends it and not the key.
    answer = [](const Load& l) -> int16_t {
        if (loads.size() == 1)
            return ERR_NOT_GIF;
        if (l.kind == SHOW_TO_MEMORY && l.path == "C:\\PICS\\C")
            return ERR_OPEN;
        return l.kind == SHOW_FROM_MEMORY ? 0 : 320;
    };
    int16_t status = run("A\r\nB\r\nC\r\n", "{wait:1000}x");
    EXPECT_EQ(status, ERR_OPEN);
    EXPECT_STREQ(picture_path, "C:\\PICS\\C") << "main names the picture that failed";
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_EQ(loads[1].path, "C:\\PICS\\B");
    EXPECT_TRUE(text_mode_active());
}

TEST_F(SlideFile, EveryDirectoryPartHoldsAnEightThreeNameAndLongerPathsAreRefused)
{
    // 3 + (DIR_PART_SIZE - 5) + 1 characters fill dir_part up to its terminating zero.
    // PICTURE1.GIF, with 12 characters, must still fit behind it; PICTURE12.GIF has 13 and must
    // not.
    std::string deep = "C:\\" + std::string(DIR_PART_SIZE - 5, 'D') + "\\";
    snprintf(dir_part, DIR_PART_SIZE, "%s", deep.c_str());
    EXPECT_EQ(run("PICTURE1.GIF\r\nPICTURE2.GIF\r\n", "{wait:20}x"), 320);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads[0].path, deep + "PICTURE1.GIF");

    loads.clear();
    int16_t status = run("PICTURE12.GIF\r\nPICTURE13.GIF\r\n", "");
    EXPECT_EQ(status, ERR_OPEN);
    EXPECT_TRUE(loads.empty()) << "no cut path is loaded";
    // picture_path is left full with the cut path even though nothing was loaded.
    EXPECT_EQ(strlen(picture_path), size_t(PICTURE_PATH_SIZE - 1));
}

class OneFile : public SlideFile {};

TEST_F(OneFile, AddsTheExtensionAndHandsThePictureToTheViewer)
{
    // SetUp switched the slide show on, and in that state the viewing loop returns 2 at once
    // without reading a key.
    slides_active = false;
    set_key_script("{Esc}");
    EXPECT_EQ(show_one_file("BIRD", recording_show), 0) << "Esc becomes 0";
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].path, "C:\\PICS\\BIRD.GIF");
    EXPECT_EQ(loads[0].kind, SHOW_DIRECT);
    loads.clear();
    set_key_script("{Enter}");
    EXPECT_EQ(show_one_file("BIRD.PIC", recording_show), 0);
    EXPECT_EQ(loads[0].path, "C:\\PICS\\BIRD.PIC");
}

TEST_F(OneFile, AFailedLoadIsReportedOnTheTextScreen)
{
    slides_active = false;
    answer = [](const Load&) -> int16_t { return ERR_NOT_GIF; };
    set_key_script("");
    EXPECT_EQ(show_one_file("BIRD.GIF", recording_show), ERR_NOT_GIF);
    EXPECT_TRUE(text_mode_active());
    std::string row;
    for (int col = 0; col < 40; col++)
        row += char(text_buffer()[(22 * 80 + col) * 2]);
    EXPECT_EQ(row.substr(0, 37), "C:\\PICS\\BIRD.GIF is not a valid GIF f");
}

TEST_F(OneFile, APathTooLongForTheLoaderIsRefused)
{
    slides_active = false;
    // The directory has 3 + 45 + 1 = 49 characters and the name 30, so they make 79 before an
    // extension is added.
    std::string deep = "C:\\" + std::string(45, 'D') + "\\";
    snprintf(dir_part, DIR_PART_SIZE, "%s", deep.c_str());
    set_key_script("");
    EXPECT_EQ(show_one_file("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", recording_show), ERR_OPEN);
    EXPECT_TRUE(loads.empty());
}

} // namespace
