/*
 * Checks the table of video modes, the choice of an entry from it, and the routines that change
 * it. The tests share the global mode_structures block and the indexes into it, so each one boots
 * the machine first to get the stored contents back. Specifications given as text overwrite EGA
 * entries from number 2 on, the menu keys move the index of whichever table is current, and
 * choose_mode_entry turns those settings and a picture size into one entry. Across all of this a
 * width of 0 means that an entry is not in use.
 */
#include "base/mode_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "tests/support/machine_fixture.h"

namespace {

std::vector<uint8_t> entry_bytes(uint8_t kind, uint8_t use_dac, uint16_t ax, uint16_t width,
                                 uint16_t height, uint16_t colors)
{
    // Builds one 16-byte entry: ten bytes here, the last six zero, and then three words. Words are
    // stored low byte first, so a width of 640 (280h) becomes 80h, 02h.
    std::vector<uint8_t> bytes = {kind, use_dac, uint8_t(ax), uint8_t(ax >> 8), 0, 0, 0, 0, 0, 0};
    for (uint16_t v : {width, height, colors}) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
}

TEST(ModeStructuresBlock, IsStoredByteForByteAsLaidOut)
{
    boot_machine();
    // Starts as all zeros, so every byte not put below, unused entries included, must be zero in
    // the block too. The size is 88 bytes of header and two tables of ten 16-byte entries: 88 +
    // 160 + 160 = 408.
    std::vector<uint8_t> expected(408, 0);
    auto put = [&](size_t offset, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
    };
    auto put_text = [&](size_t offset, const char* text) {
        put(offset, std::vector<uint8_t>(text, text + strlen(text)));
    };
    put_text(0, "Mode Structures");
    put_text(16, "ORCHID DESIGNER");
    put_text(66, "TSENG");
    put(86, {8, 0});
    put(88, entry_bytes(1, 1, 0x13, 320, 200, 256));
    put(104, entry_bytes(1, 1, 0x2D, 640, 350, 256));
    put(120, entry_bytes(1, 1, 0x2E, 640, 480, 256));
    put(136, entry_bytes(1, 1, 0x30, 800, 600, 256));
    put(248, entry_bytes(0, 0, 0x10, 640, 350, 16));
    put(264, entry_bytes(0, 0, 0x12, 640, 480, 16));
    put(280, entry_bytes(0, 1, 0x29, 800, 600, 16));
    put(296, entry_bytes(0, 1, 0x37, 1024, 768, 16));
    // Comparing raw bytes also catches a changed field order or padding added by the compiler,
    // which comparing field by field would miss.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&mode_structures);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 408), expected);
}

TEST(ChipSetName, IsComparedExactlyAndWhole)
{
    struct Case {
        const char* name;
        ChipSet chip;
    };
    const Case cases[] = {
        {"TSENG", CHIP_TSENG},    {"PARADISE", CHIP_PARADISE}, {"VIDEO7", CHIP_VIDEO7},
        {"paradise", CHIP_TSENG}, {"PARADISE2", CHIP_TSENG},   {"VIDEO", CHIP_TSENG},
        {"", CHIP_TSENG},         {"ACUMOS", CHIP_TSENG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char field[20] = {};
        // Copies at most 19 characters into a zeroed field, so the name is terminated here; the
        // case without a terminator follows the loop.
        strncpy(field, c.name, sizeof field - 1);
        EXPECT_EQ(chip_set_from_name(field, sizeof field), c.chip);
    }
    // A patched field with no terminating zero is read only within its 20 bytes.
    char full[20];
    memset(full, 'P', sizeof full);
    EXPECT_EQ(chip_set_from_name(full, sizeof full), CHIP_TSENG);
}

TEST(ModeSelectionInit, PicksTheHighestVgaEntryUpTo480Lines)
{
    struct Case {
        std::vector<uint16_t> heights; // heights of vga_modes 0, 1, 2, ...
        uint8_t index;
    };
    // The height decides and not the position: with 600 before 480 the search must go on and take
    // entry 3. Zero heights are passed over without ending the search, so a 400 in entry 9 is
    // still found.
    const Case cases[] = {
        {{200, 350, 480, 600}, 2},
        {{200, 350, 600, 480}, 3},
        {{200, 0, 0, 0}, 0},
        {{200, 600, 768}, 0},
        {{200, 0, 0, 0, 0, 0, 0, 0, 0, 400}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.heights));
        boot_machine();
        // Only the heights are replaced. Entry 9 keeps its stored width of 0 and is still expected
        // to be picked, so the choice rests on height alone.
        for (int i = 0; i < MODE_TABLE_SIZE; i++)
            mode_structures.vga_modes[i].height = i < int(c.heights.size()) ? c.heights[i] : 0;
        strcpy(mode_structures.chip_name, "VIDEO7");
        // Stale values that init_mode_selection must reset; 2 is the entry where the first EGA
        // specification goes.
        lock_mode = true;
        ega_spec_index = 7;
        init_mode_selection();
        EXPECT_EQ(vga_index, c.index);
        EXPECT_EQ(chip_set, CHIP_VIDEO7);
        EXPECT_FALSE(lock_mode);
        EXPECT_EQ(ega_spec_index, 2);
    }
}

TEST(SpecNumber, ReadsDecimalHexAndIgnoresOtherCharacters)
{
    struct Case {
        const char* text;
        uint16_t value;
    };
    // Letters A to F count as digits even in decimal, so "3A" is 3 * 10 + 10 = 40. Hexadecimal
    // needs "0X" at the very start: in "00X1F" the X is skipped and the result is 1 * 10 + 15 =
    // 25. A comma ends the number, and larger values keep their low 16 bits, so 70000 gives 70000
    // - 65536 = 4464.
    const Case cases[] = {
        {"0X1F", 31},     {"31", 31},   {"3A", 40},       {"", 0},         {" 1 2", 12},
        {"12,34", 12},    {"0X", 0},    {"Z9G", 9},       {"70000", 4464}, {"0X12345", 0x2345},
        {"65535", 65535}, {"65536", 0}, {"0X29,0", 0x29}, {"00X1F", 25},   {"-5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_spec_number(c.text), c.value);
    }
}

struct ModeSpecTest : testing::Test {
    void SetUp() override { boot_machine(); }
};

TEST_F(ModeSpecTest, FirstSpecReplacesEntryTwoAndDisablesTheRest)
{
    read_mode_spec("EGA800,600,0X29,0X102");
    const ModeEntry& e = mode_structures.ega_modes[2];
    EXPECT_EQ(e.width, 800);
    EXPECT_EQ(e.height, 600);
    EXPECT_EQ(e.reg_ax, 0x29);
    EXPECT_EQ(e.reg_bx, 0x102);
    EXPECT_EQ(e.use_dac, 1); // the stored fields stay
    EXPECT_EQ(e.colors, 16);
    // The stored table has a 1024 by 768 entry at 3, so this shows that the first specification
    // clears what follows it.
    for (int i = 3; i < MODE_TABLE_SIZE; i++)
        EXPECT_EQ(mode_structures.ega_modes[i].width, 0) << i;
    EXPECT_EQ(ega_spec_index, 3);
}

TEST_F(ModeSpecTest, MissingFourthNumberGivesBxZero)
{
    // A value other than 0 is put in first, so the test fails if the missing number merely leaves
    // the field as it was.
    mode_structures.ega_modes[2].reg_bx = 0x55;
    read_mode_spec("EGA800,600,0X29");
    EXPECT_EQ(mode_structures.ega_modes[2].reg_ax, 0x29);
    EXPECT_EQ(mode_structures.ega_modes[2].reg_bx, 0);
}

TEST_F(ModeSpecTest, SpecsFillTheEntriesInOrder)
{
    read_mode_spec("EGA800,600,0X29,0");
    read_mode_spec("EGA1024,768,0X37,0");
    EXPECT_EQ(mode_structures.ega_modes[2].width, 800);
    EXPECT_EQ(mode_structures.ega_modes[3].width, 1024);
    EXPECT_EQ(mode_structures.ega_modes[3].height, 768);
    EXPECT_EQ(mode_structures.ega_modes[3].reg_ax, 0x37);
    for (int i = 4; i < MODE_TABLE_SIZE; i++)
        EXPECT_EQ(mode_structures.ega_modes[i].width, 0) << i;
}

TEST_F(ModeSpecTest, EightSpecsFillTheTableAndANinthIsRefused)
{
    // Entries 2 to 9 take eight specifications, with widths 100 to 107. The index then stands at
    // 10, one past the table, and a further one must be refused before it is written.
    for (int i = 0; i < 8; i++)
        read_mode_spec(("EGA" + std::to_string(100 + i) + ",50,0X10").c_str());
    EXPECT_EQ(mode_structures.ega_modes[9].width, 107);
    EXPECT_EQ(ega_spec_index, 10);
    EXPECT_EXIT(read_mode_spec("EGA900,50,0X10"), testing::ExitedWithCode(EXIT_ARGUMENT_REFUSED),
                "");
}

TEST_F(ModeSpecTest, FewerThanThreeNumbersEndWithCodeZero)
{
    // A semicolon does not separate numbers, so the last text counts as one number and not three.
    for (const char* text : {"EGA800,600", "EGA800", "EGA", "EGA800;600;41"}) {
        SCOPED_TRACE(text);
        EXPECT_EXIT(read_mode_spec(text), testing::ExitedWithCode(0), "");
    }
}

struct ChoiceCase {
    bool use_vga, lock;
    int16_t width, height;
    bool from_vga;
    int index;
};
class ChooseModeEntry : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseModeEntry, FollowsTableLockAndPictureSize)
{
    const ChoiceCase& c = GetParam();
    boot_machine();
    use_vga_modes = c.use_vga;
    lock_mode = c.lock;
    // The two indexes differ from each other and from 0, so the entry returned shows which rule
    // chose it.
    vga_index = 2;
    ega_index = 1;
    // Starts as the opposite of the expected value, so the call has to write it. The entry is
    // compared by address below, since it must point into the table and not to a copy.
    bool from_vga = !c.from_vga;
    ModeEntry* entry = choose_mode_entry(c.width, c.height, &from_vga);
    EXPECT_EQ(from_vga, c.from_vga);
    EXPECT_EQ(entry,
              (c.from_vga ? mode_structures.vga_modes : mode_structures.ega_modes) + c.index);
}

// With VGA modes, a picture that fits in 320 by 200 gets entry 0 unless the lock is on; one pixel
// more in either direction gives vga_index. With EGA modes, ega_index is used whatever the size or
// lock.
const ChoiceCase CHOICE_CASES[] = {
    {true, false, 320, 200, true, 0},
    {true, false, 321, 200, true, 2},
    {true, false, 320, 201, true, 2},
    {true, true, 320, 200, true, 2},
    {true, false, 1, 1, true, 0},
    {true, false, 1024, 768, true, 2},
    {false, false, 320, 200, false, 1},
    {false, true, 320, 200, false, 1},
    {false, false, 800, 600, false, 1},
    // Sizes above 32767 arrive as negative values and are still large pictures.
    {true, false, -5, 100, true, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, ChooseModeEntry, testing::ValuesIn(CHOICE_CASES));

TEST(MenuKeys, MoveWithinTheUsedEntriesOfTheCurrentTable)
{
    boot_machine();
    vga_index = 0;
    next_lower_size(); // F5 at index 0
    EXPECT_EQ(vga_index, 0);
    // More steps than there are entries in use, so the index must stop at 3 and not run on into
    // the empty ones.
    for (int i = 0; i < 5; i++)
        next_higher_size();
    EXPECT_EQ(vga_index, 3); // entry 4 is not in use
    toggle_vga_ega();
    EXPECT_FALSE(use_vga_modes);
    next_higher_size();
    next_higher_size();
    next_higher_size();
    EXPECT_EQ(ega_index, 3);
    // Each table has its own index, so moving in the EGA table must leave the VGA position as it
    // was.
    EXPECT_EQ(vga_index, 3);
    next_lower_size();
    EXPECT_EQ(ega_index, 2);
    toggle_vga_ega();
    EXPECT_TRUE(use_vga_modes);
    toggle_lock();
    EXPECT_TRUE(lock_mode);
    toggle_lock();
    EXPECT_FALSE(lock_mode);
}

TEST(MenuKeys, HigherSizeStopsAtTheLastEntryOfAFullTable)
{
    boot_machine();
    // With every width set there is no unused entry to stop at, so only the table size keeps the
    // index from passing 9.
    for (ModeEntry& e : mode_structures.vga_modes)
        e.width = 640;
    for (int i = 0; i < 12; i++)
        next_higher_size();
    EXPECT_EQ(vga_index, 9);
}

TEST(MenuKeys, WithoutVgaTheEgaTableStays)
{
    boot_machine(CHIP_TSENG, BIOS_EGA);
    vga_present = false;
    use_vga_modes = false;
    toggle_vga_ega();
    EXPECT_FALSE(use_vga_modes);
}

} // namespace
