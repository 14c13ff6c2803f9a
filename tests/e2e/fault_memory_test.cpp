// Runs with a near heap or a DOS memory small enough to refuse the program's buffers one after
// the other: the menu's list, a load's work and input buffers, a writer's output buffer and its
// strip block, the slide show's command buffer and its far picture buffer. Each refusal gives
// its words and the program goes on or ends as it should, never crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/fault_screens.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace {

constexpr int MESSAGE_ROW = 22;
constexpr uint8_t MESSAGE_ATTRIBUTE = 4;
constexpr int RESULT_ROW = 4;
constexpr int MENU_ENTRY_BYTES = 18;
constexpr int SMALLEST_NEAR_HEAP = 1024;
constexpr int WORK_BUFFER_BYTES = 17500;
constexpr int PCX_OUTPUT_BUFFER_BYTES = 32010;

std::string trimmed(std::string line)
{
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

struct Memory : testing::Test {
    std::string dir;
    void SetUp() override
    {
        dir = scratch_directory("fault_memory");
        write_quiet_top_picture(dir + "/PIC.GIF");
        std::ofstream(dir + "/SHOW.SLD") << "D 1\r\nPIC.GIF\r\nPIC.GIF\r\n";
    }
    LumoRun run(const std::string& option, int value, const std::string& keys,
                const std::vector<std::string>& args = {})
    {
        std::vector<std::string> all = {
            option, std::to_string(value), "--headless", "--keys", keys, "--shot", "end.png"};
        all.insert(all.end(), args.begin(), args.end());
        return run_lumo(all, dir);
    }
    ScreenImage end_shot()
    {
        ScreenImage image;
        EXPECT_TRUE(read_png(dir + "/end.png", image));
        return image;
    }
};

// More files than the smallest heap has room for in the menu's list.
TEST_F(Memory, MenuListRefusedEndsWithNotEnoughMemory)
{
    const int files = SMALLEST_NEAR_HEAP / MENU_ENTRY_BYTES + 10;
    const Bytes picture = read_bytes(dir + "/PIC.GIF");
    for (int i = 0; i < files; i++)
        write_bytes(dir + "/P" + std::to_string(i) + ".GIF", picture);
    const LumoRun refused = run("--near-heap", SMALLEST_NEAR_HEAP, "{Esc}");
    EXPECT_EQ(refused.exit_code, 0);
    EXPECT_EQ(refused.out, "Not enough memory\n");
}

// Viewing from the menu with heaps around the work buffer's size: first the work buffer is
// refused ("File error"), then the input buffer (the file cannot be read as a GIF file), then
// the picture is shown. Every size gives one of the three, in that order.
TEST_F(Memory, LoadBuffersAreRefusedInTurn)
{
    const std::vector<std::string> expected_order = {"File error",
                                                     "PIC.GIF is not a valid GIF file", ""};
    std::vector<std::string> seen;
    for (int heap = WORK_BUFFER_BYTES - 200; heap <= WORK_BUFFER_BYTES + 400; heap += 8) {
        SCOPED_TRACE("near heap " + std::to_string(heap));
        const LumoRun viewed = run("--near-heap", heap, "{Enter}{text:after.txt}{Esc}{Esc}");
        ASSERT_EQ(viewed.exit_code, 0);
        const std::vector<std::string> text = read_text_dump(dir + "/after.txt");
        ASSERT_EQ(text.size(), 25u);
        const std::string message = trimmed(text[MESSAGE_ROW]);
        if (seen.empty() || seen.back() != message)
            seen.push_back(message);
    }
    EXPECT_EQ(seen, expected_order);
}

// A near heap with room for a load but not for the PCX writer's output buffer, and a DOS
// memory with no block for the strip: "Not enough memory" over the picture, "No near mem" on
// standard output only in the near heap's case, and no file.
struct SaveRefusal {
    const char* name;
    const char* option;
    int value;
    bool says_no_near_mem;
};
const SaveRefusal SAVE_REFUSALS[] = {
    {"near_heap", "--near-heap", PCX_OUTPUT_BUFFER_BYTES - 4000, true},
    {"dos_memory", "--dos-memory", 64, false},
};

class SaveRefused : public Memory, public testing::WithParamInterface<SaveRefusal> {};

TEST_P(SaveRefused, SaysNotEnoughMemoryAndWritesNothing)
{
    const LumoRun refused =
        run(GetParam().option, GetParam().value, "Z{shot:refused.png}{Enter}{Enter}", {"PIC.GIF"});
    EXPECT_EQ(refused.exit_code, 0);
    EXPECT_EQ(refused.out.find("No near mem\n") == 0, GetParam().says_no_near_mem) << refused.out;
    EXPECT_FALSE(file_exists(dir + "/PIC.PCX"));
    ScreenImage shot;
    ASSERT_TRUE(read_png(dir + "/refused.png", shot));
    EXPECT_TRUE(quiet_picture_row_reads(shot, RESULT_ROW, "Not enough memory"));
}
INSTANTIATE_TEST_SUITE_P(Buffers, SaveRefused, testing::ValuesIn(SAVE_REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// The slide show's command buffer comes from the near heap, its next picture from DOS memory:
// either refusal ends the show, and main reports it on row 22 of the text screen.
struct ShowRefusal {
    const char* name;
    const char* option;
    int value;
    const char* message;
};
const ShowRefusal SHOW_REFUSALS[] = {
    {"command_buffer", "--near-heap", SMALLEST_NEAR_HEAP, "Not enough memory"},
    {"far_picture_buffer", "--dos-memory", 64, "File error"},
};

class ShowRefused : public Memory, public testing::WithParamInterface<ShowRefusal> {};

TEST_P(ShowRefused, EndsTheShowWithItsMessage)
{
    const LumoRun refused = run(GetParam().option, GetParam().value, "{wait:30}x", {"/@SHOW"});
    EXPECT_EQ(refused.exit_code, 0);
    const ScreenImage end = end_shot();
    ASSERT_TRUE(is_text_screen(end));
    EXPECT_TRUE(text_screen_row_reads(end, MESSAGE_ROW, GetParam().message, MESSAGE_ATTRIBUTE));
}
INSTANTIATE_TEST_SUITE_P(Buffers, ShowRefused, testing::ValuesIn(SHOW_REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// Every near heap and DOS memory size the host accepts, in coarse steps, through a view, two
// saves and a slide show: each run ends through one of the program's own endings (the script
// may run out where a save asked a question, which is the Ctrl-C path), whatever it was
// refused; a crash would give no exit code at all.
bool ended_normally(const LumoRun& run)
{
    constexpr int ctrl_c_code = 1;
    return run.exit_code == 0 || run.exit_code == ctrl_c_code;
}

TEST_F(Memory, NoSizeCrashesTheProgram)
{
    const std::string view_and_save = "{Enter}GZ{Enter}{Enter}{Esc}{Esc}";
    for (int heap = SMALLEST_NEAR_HEAP; heap <= 65536; heap += 4096) {
        SCOPED_TRACE("near heap " + std::to_string(heap));
        EXPECT_TRUE(ended_normally(run("--near-heap", heap, view_and_save)));
        EXPECT_TRUE(ended_normally(run("--near-heap", heap, "{wait:30}x", {"/@SHOW"})));
    }
    for (int kb = 64; kb <= 1024; kb += 64) {
        SCOPED_TRACE("DOS memory " + std::to_string(kb) + " KB");
        EXPECT_TRUE(ended_normally(run("--dos-memory", kb, view_and_save)));
        EXPECT_TRUE(ended_normally(run("--dos-memory", kb, "{wait:30}x", {"/@SHOW"})));
    }
}

} // namespace
