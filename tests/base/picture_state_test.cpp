/*
 * Checks how a mode table entry and the size of a picture become the display fields of the global
 * picture. The tests of take_mode_entry boot the machine first and set the globals it works from,
 * such as use_vga_modes and the picture's size, before they call it. The table of cases covers
 * sizes and line counts; the tests after it cover the DAC flags, the 16-bit limit and the banks in
 * reach. The last test is about the reset and needs no machine.
 */
#include "base/picture_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/machine_fixture.h"

namespace {

struct ModeCase {
    const char* name;
    bool vga_table;
    int index;
    int16_t pic_width, pic_height;
    uint16_t bytes_per_line, max_lines;
    uint16_t fit_width, fit_height;
    uint16_t screen_width, screen_height;
};

// The fit size is the smaller of picture and screen on each axis. max_lines counts whole lines in
// display memory: 8 banks of 64 KB are 524288 bytes, so 640 bytes a line give 819 and 80 bytes a
// plane line give 6553, with the remainder dropped.
const ModeCase MODE_CASES[] = {
    {"planar_640x480", false, 1, 640, 480, 80, 6553, 640, 480, 640, 480},
    {"packed_640x480", true, 2, 640, 480, 640, 819, 640, 480, 640, 480},
    {"small_picture_in_640x480", true, 2, 320, 200, 640, 819, 320, 200, 640, 480},
    {"large_picture_in_800x600", true, 3, 1024, 768, 800, 655, 800, 600, 800, 600},
    // Header sizes of 32768 and more are wider than the screen, not negative.
    {"huge_header_in_800x600", true, 3, int16_t(40000), int16_t(50000), 800, 655, 800, 600, 800,
     600},
    {"planar_1024x768", false, 3, 1024, 768, 128, 4096, 1024, 768, 1024, 768},
};

class TakeModeEntry : public testing::TestWithParam<ModeCase> {};

TEST_P(TakeModeEntry, FillsTheDisplayFields)
{
    const ModeCase& c = GetParam();
    boot_machine();
    use_vga_modes = c.vga_table;
    ModeEntry* entry =
        c.vga_table ? &mode_structures.vga_modes[c.index] : &mode_structures.ega_modes[c.index];
    picture.pic_width = c.pic_width;
    picture.pic_height = c.pic_height;
    picture.mode_256 = c.vga_table;
    take_mode_entry(entry);

    EXPECT_EQ(picture.mode_ax, entry->reg_ax);
    EXPECT_EQ(picture.mode_bx, entry->reg_bx);
    EXPECT_EQ(picture.bytes_per_line, c.bytes_per_line);
    EXPECT_EQ(picture.max_lines, c.max_lines);
    EXPECT_EQ(picture.fit_width, c.fit_width);
    EXPECT_EQ(picture.fit_height, c.fit_height);
    EXPECT_EQ(picture.screen_width, c.screen_width);
    EXPECT_EQ(picture.view_width, int16_t(c.screen_width));
    EXPECT_EQ(picture.screen_height, c.screen_height);
}

INSTANTIATE_TEST_SUITE_P(Modes, TakeModeEntry, testing::ValuesIn(MODE_CASES),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.name);
                         });

// A 256-colour entry sets dac_256 and leaves dac_16 as it was, so after such an entry dac_16 says
// nothing about the current mode.
TEST(TakeModeEntry, DacFlagGoesByTheTableTheEntryCameFrom)
{
    boot_machine();
    picture.dac_16 = 1;
    picture.mode_256 = 1;
    take_mode_entry(&mode_structures.vga_modes[2]);
    EXPECT_EQ(picture.dac_256, 1);
    EXPECT_EQ(picture.dac_16, 1); // kept from before

    use_vga_modes = false;
    picture.mode_256 = 0;
    // Zeroed by hand, so that the last check shows that a 16-colour entry does not set this flag.
    picture.dac_256 = 0;
    take_mode_entry(&mode_structures.ega_modes[0]); // the 640 x 350 entry has no DAC flag
    EXPECT_EQ(picture.dac_16, 0);
    EXPECT_EQ(picture.dac_256, 0);
}

TEST(TakeModeEntry, LineCountBeyondSixteenBitsIsCutToTheLargest)
{
    boot_machine();
    use_vga_modes = false;
    ModeEntry tiny = mode_structures.ega_modes[0];
    tiny.width = 64; // 8 bytes a plane line: 8 banks hold 65536 lines
    picture.pic_width = 64;
    picture.pic_height = 64;
    take_mode_entry(&tiny);
    EXPECT_EQ(picture.bytes_per_line, 8);
    EXPECT_EQ(picture.max_lines, 65535);

    // One bank is 65536 bytes, and 65536 / 8 is 8192, which fits without a cut.
    mode_structures.banks = 1;
    take_mode_entry(&tiny);
    EXPECT_EQ(picture.max_lines, 8192);
}

// A 256-colour mode holds as many lines as the chip set's bank register reaches of the board's
// memory; a 16-colour mode's banks are 64 KB of each plane, which every chip set reaches.
TEST(TakeModeEntry, LinesHeldFollowTheBanksTheChipSetReaches)
{
    struct Case {
        ChipSet chip;
        bool vga_table;
        uint16_t banks, max_lines;
    };
    // At 640 bytes a line, Tseng with 16 banks still counts 8, and 524288 / 640 is 819. With 4
    // banks the board is the limit: 262144 / 640 is 409. Paradise and Video7 count all 16, which
    // gives 1638, and so does the 16-colour row, where 1048576 / 80 is 13107.
    const Case cases[] = {
        {CHIP_TSENG, true, 16, 819},     {CHIP_TSENG, true, 4, 409},
        {CHIP_PARADISE, true, 16, 1638}, {CHIP_VIDEO7, true, 16, 1638},
        {CHIP_TSENG, false, 16, 13107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chip) + (c.vga_table ? " 256" : " 16") + " colours, " +
                     std::to_string(c.banks) + " banks");
        boot_machine(c.chip);
        mode_structures.banks = c.banks;
        use_vga_modes = c.vga_table;
        picture.mode_256 = c.vga_table;
        picture.pic_width = 640;
        picture.pic_height = 480;
        take_mode_entry(c.vga_table ? &mode_structures.vga_modes[2]
                                    : &mode_structures.ega_modes[1]);
        EXPECT_EQ(picture.max_lines, c.max_lines);
    }
}

// Values are planted first, so the zeros seen afterwards must come from the reset. The picture is
// global, and earlier tests in the same process can leave values in it too.
TEST(PictureState, ResetLeavesOnlyTheHeaderSignature)
{
    picture.pic_width = 99;
    picture.palette[5] = 7;
    picture.header[0] = 'X';
    reset_picture_state();
    const uint8_t header[13] = {'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(picture.header, header, sizeof header), 0);
    EXPECT_EQ(picture.pic_width, 0);
    EXPECT_EQ(picture.palette[5], 0);
    EXPECT_EQ(picture.mode_entry, nullptr);
}

} // namespace
