// A save broken off by the Ctrl-C or critical-error handler: the file the writer is writing is
// closed and deleted, an existing file it was to replace is left as it was, and between saves
// there is nothing to abandon.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "platform/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"
#include "writers/colorix.h"
#include "writers/gif_encoder.h"
#include "writers/halo.h"
#include "writers/ilbm.h"
#include "writers/pc_paint.h"
#include "writers/pcx.h"
#include "writers/targa.h"
#include "writers/writer.h"

namespace {

constexpr uint16_t NEAR_SIZE = 32010;

std::string contents(const std::string& name)
{
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_here()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(AbandonSave, DeletesTheFileBeingWrittenAndKeepsTheOldOne)
{
    InScratchDirectory dir("writer_abandon_open");
    std::ofstream("PIC.PCX") << "old";
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    set_key_script("N"); // replace it
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), 0);
    EXPECT_EQ(save_in_progress, &state);
    ASSERT_EQ(writer_create(state), 0);
    const std::vector<uint8_t> half(5000, 0x55);
    ASSERT_EQ(stream_write(state.output_file, half.data(), uint32_t(half.size())), half.size());
    abandon_save();
    EXPECT_EQ(contents("PIC.PCX"), "old");
    EXPECT_EQ(names_here(), std::vector<std::string>{"PIC.PCX"});
    EXPECT_EQ(state.output_file, nullptr);
    EXPECT_EQ(save_in_progress, nullptr);
    writer_end(state, 0); // what the handler's ending skips: the buffers go back
}

TEST(AbandonSave, LeavesAFileTheWriterHasNotOpened)
{
    InScratchDirectory dir("writer_abandon_kept");
    std::ofstream("PIC.PCX") << "old";
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    set_key_script("N"); // overwrite it, but the writer stops before opening it
    WriterState state;
    ASSERT_EQ(writer_begin(state, "PIC", ".PCX", NEAR_SIZE), 0);
    abandon_save();
    EXPECT_EQ(contents("PIC.PCX"), "old");
    writer_end(state, 0);
}

// Every writer ends its save, on its way out, with nothing left to abandon.
struct Writer {
    const char* name;
    int16_t (*save)(const char* base_name);
};
int16_t save_plain_gif(const char* base_name)
{
    return save_gif(base_name, false);
}
const Writer WRITERS[] = {
    {"pcx", save_pcx},         {"gif", save_plain_gif}, {"ilbm", save_ilbm},
    {"targa", save_targa},     {"halo", save_dr_halo},  {"pictor", save_pictor},
    {"colorix", save_colorix},
};

class EveryWriter : public testing::TestWithParam<Writer> {};

TEST_P(EveryWriter, LeavesNoSaveInProgress)
{
    InScratchDirectory dir("writer_abandon_every");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    ASSERT_EQ(GetParam().save("PIC"), 0);
    EXPECT_EQ(save_in_progress, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter, testing::ValuesIn(WRITERS),
                         [](const auto& info) { return std::string(info.param.name); });

// The Dr. Halo writer finishes its palette file without the closing report; when its line
// buffer is then refused, it must not leave that finished save registered, nor the palette
// file, which waits for the cut file. At 1,024 pixels the line buffer is larger than the
// palette file's 3,000 bytes, which is all the heap keeps.
TEST(AbandonSave, HaloWithoutALineBufferLeavesNoSaveInProgress)
{
    InScratchDirectory dir("writer_abandon_halo");
    show_painted_picture(EGA_1024, 1024, 768, mixed_pattern(16));
    std::vector<void*> taken;
    while (near_largest_free() > 3008)
        taken.push_back(near_malloc(near_largest_free() - 3008 > 4096 ? 4096 : 8));
    const int16_t status = save_dr_halo("PIC");
    for (void* block : taken)
        near_free(block);
    EXPECT_EQ(status, ERR_MEMORY);
    EXPECT_TRUE(names_here().empty());
    EXPECT_EQ(save_in_progress, nullptr);
}

} // namespace
