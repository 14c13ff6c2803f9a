/*
 * Checks the text screen, cursor, video BIOS and far memory calls on a machine booted afresh for
 * each test. Text lands in cells of two bytes, character then attribute, which the tests read back
 * from memory. The cursor is read as one word with the row in the high byte and the column in the
 * low byte. write_text takes its own position, but write_char and read_attribute work at the
 * cursor, so set_cursor has to come before them.
 */
#include "base/text_services.h"

#include <gtest/gtest.h>

#include "platform/display_output.h"
#include "platform/pc.h"
#include "tests/support/interrupt_calls.h"
#include "tests/support/machine_fixture.h"

namespace {

struct TextServices : testing::Test {
    void SetUp() override { boot_machine(); }
    // Cells count on from the top left, 80 to a row, so row 3, column 10 is cell 250 at byte
    // offset 500.
    static uint8_t cell(int index, int byte)
    {
        return mem_read(TEXT_SEGMENT, uint16_t(index * 2 + byte));
    }
};

TEST_F(TextServices, WriteTextStoresCharacterAndAttributePairs)
{
    clear_text_screen();
    set_cursor(5, 5);
    write_text(3, 10, 0x1E4, "Hi!");
    EXPECT_EQ(cell(3 * 80 + 10, 0), 'H');
    EXPECT_EQ(cell(3 * 80 + 10, 1), 0xE4); // only the low byte of the attribute
    EXPECT_EQ(cell(3 * 80 + 12, 0), '!');
    EXPECT_EQ(cell(3 * 80 + 13, 0), ' ');
    EXPECT_EQ(cell(3 * 80 + 13, 1), 0x06);
    EXPECT_EQ(get_cursor(), 0x0505); // the cursor does not move
}

TEST_F(TextServices, WriteTextRunsOnPastTheRowAndTheScreen)
{
    write_text(0, 79, 4, "AB");
    EXPECT_EQ(cell(79, 0), 'A');
    EXPECT_EQ(cell(80, 0), 'B');
    write_text(24, 78, 4, "XYZ");
    EXPECT_EQ(cell(24 * 80 + 79, 0), 'Y');
    EXPECT_EQ(cell(2000, 0), 'Z'); // the cell after the 80 x 25 area
    EXPECT_EQ(cell(2000, 1), 4);
}

TEST_F(TextServices, ClearTextScreenBlanksEveryCellInBrown)
{
    write_text(10, 0, 0x4F, "something to clear");
    set_cursor(12, 40);
    clear_text_screen();
    for (int i = 0; i < 2000; i++) {
        ASSERT_EQ(text_buffer()[i * 2], ' ') << i;
        ASSERT_EQ(text_buffer()[i * 2 + 1], 0x06) << i;
    }
    EXPECT_EQ(get_cursor(), 0);
}

TEST_F(TextServices, CursorPositionRoundTripsAndAttributeIsReadAtIt)
{
    write_text(7, 33, 0x5A, "M");
    set_cursor(7, 33);
    EXPECT_EQ(get_cursor(), 7 << 8 | 33);
    EXPECT_EQ(read_attribute(), 0x5A);
    set_cursor(0x107, 0x221); // low bytes used
    EXPECT_EQ(get_cursor(), 7 << 8 | 0x21);
}

// BIOS function 3 returns the cursor's start line in CH, so bit 5 of the start line is 0x2000 in
// the word returned here.
uint16_t cursor_shape()
{
    return bios_call(0x0300).cx;
}

TEST_F(TextServices, HideCursorTogglesOnlyBitFiveOfTheStartLine)
{
    uint16_t shape = cursor_shape();
    hide_cursor(1);
    EXPECT_EQ(cursor_shape(), shape | 0x2000);
    // A second call must change nothing: the bit is set, not flipped.
    hide_cursor(1);
    EXPECT_EQ(cursor_shape(), shape | 0x2000);
    hide_cursor(0);
    EXPECT_EQ(cursor_shape(), shape & ~0x2000);
}

TEST_F(TextServices, WriteCharRepeatsAtTheCursorKeepingTextAttributes)
{
    write_text(2, 0, 0x17, "abcdef");
    set_cursor(2, 1);
    write_char('*', 0x4F, 3);
    EXPECT_EQ(cell(160, 0), 'a');
    for (int i = 161; i <= 163; i++) {
        EXPECT_EQ(cell(i, 0), '*') << i;
        EXPECT_EQ(cell(i, 1), 0x17) << i;
    }
    EXPECT_EQ(cell(164, 0), 'e');
    EXPECT_EQ(get_cursor(), 2 << 8 | 1);
}

TEST_F(TextServices, CallVideoBiosSetsTheModeItNames)
{
    call_video_bios(0x13, 0, 0, 0);
    EXPECT_FALSE(text_mode_active());
    call_video_bios(3, 0, 0, 0);
    EXPECT_TRUE(text_mode_active());
}

TEST_F(TextServices, FarMemoryComesAndGoesInParagraphs)
{
    uint16_t largest = largest_free_paragraphs();
    ASSERT_GT(largest, 0x1000);
    // One paragraph too many fails with 0 and takes nothing, so the next request still succeeds.
    EXPECT_EQ(alloc_paragraphs(uint16_t(largest + 1)), 0);
    uint16_t block = alloc_paragraphs(0x1000);
    ASSERT_NE(block, 0);
    // The free space may shrink by more than the block itself, so just an upper limit is checked.
    EXPECT_LE(largest_free_paragraphs(), largest - 0x1000);
    EXPECT_EQ(free_paragraphs(block), 0);
    // Freeing has to join the block to the free space around it again, or the largest free block
    // would stay smaller than at the start.
    EXPECT_EQ(largest_free_paragraphs(), largest);
    EXPECT_EQ(free_paragraphs(block), -1); // no longer a block
    EXPECT_EQ(free_paragraphs(0x0001), -1);
    uint16_t all = alloc_paragraphs(largest);
    EXPECT_NE(all, 0);
    EXPECT_EQ(largest_free_paragraphs(), 0);
    EXPECT_EQ(alloc_paragraphs(1), 0);
    EXPECT_EQ(free_paragraphs(all), 0);
}

} // namespace
