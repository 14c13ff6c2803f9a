/*
 * Checks bank switching, blanking and palette loading by the port writes they make and by the
 * picture that results. Each test first shows a 640 x 480 picture and then sets state such as
 * current_bank, the fit size or the DAC flags, because the functions under test take no arguments
 * and go by those globals. Where the log is compared, it is cleared just before the call, so that
 * the writes of the mode set do not count.
 */
#include "display/palette_bank.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "platform/port_log.h"
#include "tests/support/display_probe.h"
#include "tests/support/machine_fixture.h"

namespace {

// A machine showing a 640 x 480 picture in the 256-colour or the 16-colour mode of that size.
void show_640x480(ChipSet chip, bool vga_table)
{
    boot_machine(chip);
    use_vga_modes = vga_table;
    picture.mode_256 = vga_table;
    picture.pic_width = 640;
    picture.pic_height = 480;
    ModeEntry* entry = vga_table ? &mode_structures.vga_modes[2] : &mode_structures.ega_modes[1];
    take_mode_entry(entry);
    set_mode_of(entry->reg_ax, entry->reg_bx, entry->reg_cx, entry->reg_dx);
}

// The index stays selected afterwards, so a caller that goes on to write to 0x3C5 must select its
// own register again.
uint8_t sequencer_register(uint8_t index)
{
    port_out(0x3C4, index);
    return port_in(0x3C5);
}

// The DAC steps through red, green and blue on successive reads of 0x3C9, so the three reads must
// stay together and in order. Each value has six bits, 0 to 63.
void read_dac(uint8_t entry, uint8_t* rgb)
{
    port_out(0x3C7, entry);
    for (int c = 0; c < 3; ++c)
        rgb[c] = port_in(0x3C9);
}

// Port 0x3C0 takes an index and its data in turn, and reading 0x3DA makes it expect an index,
// which is why that read comes before each write here. An index without bit 5 turns the picture
// off, so the last write of 0x20 turns it on again.
uint8_t palette_register(uint8_t index)
{
    port_in(0x3DA);
    port_out(0x3C0, index);
    uint8_t value = port_in(0x3C1);
    port_in(0x3DA);
    port_out(0x3C0, 0x20);
    return value;
}

struct BankCase {
    const char* name;
    ChipSet chip;
    uint8_t bank;
    std::vector<PortWrite> writes;
};

// The Tseng value for 0x3CD is 0x40 ORed with the bank and with the bank times 8: bank 3 gives
// 0x40 | 0x18 | 0x03, which is 0x5B. Graphics register 9 takes the bank times 16, so 3 gives 0x30.
// A Tseng board gets both sets of writes, a Paradise board just the last four.
const BankCase BANK_CASES[] = {
    {"tseng_3",
     CHIP_TSENG,
     3,
     {{0x3CD, 0x5B}, {0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x30}}},
    {"tseng_0",
     CHIP_TSENG,
     0,
     {{0x3CD, 0x40}, {0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x00}}},
    // Too large for the registers: the low bits, as computed in eight bits.
    {"tseng_9",
     CHIP_TSENG,
     9,
     {{0x3CD, 0x49}, {0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x90}}},
    {"paradise_3", CHIP_PARADISE, 3, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x30}}},
    {"paradise_7", CHIP_PARADISE, 7, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x70}}},
};

class SelectBank : public testing::TestWithParam<BankCase> {};

TEST_P(SelectBank, WritesOnlyTheChipSetsBankRegisters)
{
    show_640x480(GetParam().chip, true); // in a 256-colour mode banks are always written
    current_bank = GetParam().bank;
    clear_port_log();
    select_bank();
    EXPECT_EQ(port_log(), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(ChipSets, SelectBank, testing::ValuesIn(BANK_CASES),
                         [](const testing::TestParamInfo<BankCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SelectBankVideo7, SpreadsTheBankOverItsThreeRegisters)
{
    struct Case {
        uint8_t bank;
        uint8_t f9, f6_low, misc_bit5;
    };
    // Bit 0 of the bank goes to register 0xF9, bit 1 to bit 5 of the Miscellaneous Output
    // register, and bits 2 and 3 go twice into the low half of 0xF6. Bank 6, binary 110, thus
    // gives 0, 0x20 and binary 0101, which is 5. Bit 4 of 0x1F is dropped.
    const Case cases[] = {{5, 1, 5, 0}, {6, 0, 5, 0x20}, {3, 1, 0, 0x20}, {0x1F, 1, 0x0F, 0x20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bank));
        show_640x480(CHIP_VIDEO7, true);
        port_out(0x3C4, 0x06);
        port_out(0x3C5, 0xEA);
        port_out(0x3C4, 0xF6);
        port_out(0x3C5, 0xA0); // the upper half is not the bank's
        uint8_t misc_before = port_in(0x3CC);
        current_bank = c.bank;
        clear_port_log();
        select_bank();
        EXPECT_EQ(sequencer_register(0xF9), c.f9);
        EXPECT_EQ(sequencer_register(0xF6), 0xA0 | c.f6_low);
        uint8_t misc = port_in(0x3CC);
        EXPECT_EQ(misc & 0x20, c.misc_bit5);
        EXPECT_EQ(misc & ~0x20, misc_before & ~0x20);
        for (const PortWrite& w : port_log())
            EXPECT_NE(w.port, 0x3CD) << "a Tseng register written on Video7";
    }
}

class BankWindow : public testing::TestWithParam<ChipSet> {};

TEST_P(BankWindow, EachBankReachesItsOwn64K)
{
    show_640x480(GetParam(), true);
    load_probe_colours();
    const int banks = 4; // 640 x 480 bytes: banks 0 to 4, the last one partly
    for (int b = 0; b <= banks; ++b) {
        current_bank = uint8_t(b);
        select_bank();
        mem_write(0xA000, 0x0010, uint8_t(0x40 + b));
    }
    // The banks are all written before the first is read. If two of them shared memory, the later
    // write would show up in the earlier bank.
    for (int b = banks; b >= 0; --b) {
        current_bank = uint8_t(b);
        select_bank();
        EXPECT_EQ(mem_read(0xA000, 0x0010), 0x40 + b) << "bank " << b;
    }
    int width = 0, height = 0;
    std::vector<int> shown = rendered_pixel_values(&width, &height);
    ASSERT_EQ(width, 640);
    // Lines of 640 bytes follow each other without gaps, so a pixel's number is also its address
    // in display memory, and bank b starts at pixel b * 65536.
    for (int b = 0; b <= banks; ++b)
        EXPECT_EQ(shown[uint32_t(b) * 65536 + 0x10], 0x40 + b) << "bank " << b;
}

INSTANTIATE_TEST_SUITE_P(ChipSets, BankWindow,
                         testing::Values(CHIP_TSENG, CHIP_PARADISE, CHIP_VIDEO7), chip_set_name);

TEST(SelectBank, PlanarModeWritesOnlyWhenAPlaneExceedsTheWindow)
{
    show_640x480(CHIP_TSENG, false); // 80 x 480 bytes a plane
    current_bank = 1;
    clear_port_log();
    select_bank();
    EXPECT_TRUE(port_log().empty());

    // Just the fields change, not the mode itself. 80 x 480 is 38400 bytes and fits the 64 KB
    // window; 128 x 768 is 98304 and does not, which brings the five Tseng writes.
    picture.fit_width = 1024; // 128 x 768 bytes a plane
    picture.fit_height = 768;
    select_bank();
    EXPECT_EQ(port_log().size(), 5u);
}

TEST(SelectBank, LeavesInterruptsEnabled)
{
    // In the 16-colour pass no bank needs writing, yet interrupts must be on after that path too.
    for (bool vga_table : {true, false}) {
        SCOPED_TRACE(vga_table);
        show_640x480(CHIP_PARADISE, vga_table);
        disable_interrupts();
        select_bank();
        EXPECT_TRUE(interrupts_enabled());
    }
}

TEST(NextBank, WrapsFrom255To0)
{
    show_640x480(CHIP_TSENG, true);
    current_bank = 255;
    clear_port_log();
    next_bank();
    EXPECT_EQ(current_bank, 0);
    ASSERT_FALSE(port_log().empty());
    EXPECT_EQ(port_log()[0], (PortWrite{0x3CD, 0x40}));
}

TEST(Blanking, HidesThePictureUntilUnblanked)
{
    show_640x480(CHIP_TSENG, true);
    load_probe_colours();
    mem_fill(0xA000, 0, 0x21, 640 * 10);
    int width = 0, height = 0;
    ASSERT_EQ(rendered_pixel_values(&width, &height)[5], 0x21);

    // The index goes out without its data, so 0x12 would be swallowed as data unless blank_display
    // first resets the port by reading 0x3DA. The expected log lists writes alone, so that read
    // does not appear in it.
    port_out(0x3C0, 0x10); // leave the flip-flop expecting data
    clear_port_log();
    blank_display();
    EXPECT_EQ(port_log(), (std::vector<PortWrite>{{0x3C0, 0x12}, {0x3C0, 0x00}}));
    ScreenImage image;
    render_screen(image);
    for (uint32_t pixel : image.pixels)
        ASSERT_EQ(pixel, 0u);

    clear_port_log();
    unblank_display();
    // Register 0x12 enables the planes: 0 hid all four and 0x0F brings them back. The closing 0x20
    // is needed because an index without bit 5 turned the picture off.
    EXPECT_EQ(port_log(), (std::vector<PortWrite>{{0x3C0, 0x12}, {0x3C0, 0x0F}, {0x3C0, 0x20}}));
    EXPECT_EQ(rendered_pixel_values(&width, &height)[5], 0x21);
}

TEST(LoadPalette, DacTakesTheTopSixBitsAndLeavesThePaletteRegisters)
{
    for (int path = 0; path < 2; ++path) { // 256-colour entry, then 16-colour with DAC flag
        SCOPED_TRACE(path);
        show_640x480(CHIP_TSENG, path == 0);
        picture.dac_256 = path == 0;
        picture.dac_16 = path == 1;
        uint8_t register_3 = palette_register(3);
        const uint8_t colours[3][3] = {{255, 4, 3}, {128, 127, 64}, {1, 2, 252}};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
                picture.palette[3 * (i * 127) + c] = colours[i][c];
        // All six bits differ from the register's value, so a stray write of this entry would show
        // in the last check.
        picture.ega_palette[3] = uint8_t(register_3 ^ 0x3F);
        load_palette();
        // Entries 0, 127 and 254 are compared. Each value loses its two low bits: 255 becomes 63,
        // 4 becomes 1 and 3 becomes 0.
        const uint8_t expected[3][3] = {{63, 1, 0}, {32, 31, 16}, {0, 0, 63}};
        for (int i = 0; i < 3; ++i) {
            uint8_t rgb[3];
            read_dac(uint8_t(i * 127), rgb);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rgb[c], expected[i][c]) << "entry " << i * 127;
        }
        EXPECT_EQ(palette_register(3), register_3);
    }
}

TEST(LoadPalette, EgaPathSetsTheSixteenRegistersAndLeavesTheDac)
{
    show_640x480(CHIP_TSENG, false);
    picture.dac_256 = 0;
    picture.dac_16 = 0;
    for (int i = 0; i < 16; ++i)
        picture.ega_palette[i] = uint8_t(0x3F - 3 * i);
    uint8_t dac_before[3], dac_after[3];
    read_dac(0, dac_before);
    picture.palette[0] = picture.palette[1] = picture.palette[2] = 200;
    load_palette();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(palette_register(uint8_t(i)), 0x3F - 3 * i) << "register " << i;
    read_dac(0, dac_after);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dac_after[c], dac_before[c]);
}

} // namespace
