/*
 * Checks the status line and the help screen by reading back the emulated text screen. Each test
 * boots the machine, calls the routine and then compares characters and attributes taken from
 * text_buffer. The help shown by the switch ends the process, so that test has the child process
 * print its cursor position for the parent to match.
 */
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text_services.h"
#include "platform/display_output.h"
#include "tests/support/machine_fixture.h"

namespace {

// Text of a row up to its trailing blanks.
std::string row_text(int row)
{
    // A cell is two bytes, the character and then its attribute, so row 22 starts at byte 22 * 80
    // * 2 = 3520. On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, which
    // yields an empty string.
    std::string s;
    for (int col = 0; col < 80; col++)
        s += char(text_buffer()[(row * 80 + col) * 2]);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

uint8_t row_attribute(int row, int col)
{
    return text_buffer()[(row * 80 + col) * 2 + 1];
}

struct StatusCase {
    int16_t status;
    const char* name;
    const char* message;
};
class ReportStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ReportStatus, WritesTheMessageInRedOnRow22)
{
    boot_machine();
    // Rows 21 and 23 are checked for being empty below, so the screen must be blank before the
    // message is written.
    clear_text_screen();
    const StatusCase& c = GetParam();
    EXPECT_EQ(report_status(c.status, false, c.name), 0);
    EXPECT_EQ(row_text(22), c.message);
    EXPECT_LE(strlen(c.message), size_t(MESSAGE_SIZE - 1));
    // Only the cells under the message are checked for attribute 4, red on black.
    for (size_t col = 0; col < strlen(c.message); col++)
        EXPECT_EQ(row_attribute(22, int(col)), 4) << col;
    EXPECT_EQ(row_text(21), "");
    EXPECT_EQ(row_text(23), "");
}

// Unknown codes are shown as 16-bit hexadecimal without leading zeros, so -6 becomes FFFA and 5
// stays 5. "Can't open " takes 11 of the 49 characters and leaves 38 for the name: a name of 38 is
// shown whole, and one of 39 becomes "..." and its last 35.
const StatusCase STATUS_CASES[] = {
    {ERR_OPEN, "BIRD.GIF", "Can't open BIRD.GIF"},
    {ERR_NOT_GIF, "BIRD.GIF", "BIRD.GIF is not a valid GIF file"},
    {ERR_FILE, "BIRD.GIF", "File error"},
    {ERR_OUTPUT, "BIRD.GIF", "Can't open output file, disk may be full"},
    {ERR_MEMORY, "BIRD.GIF", "Not enough memory"},
    {-6, "BIRD.GIF", "Bad code=FFFA in file"},
    {int16_t(0x8123), "BIRD.GIF", "Bad code=8123 in file"},
    {5, "BIRD.GIF", "Bad code=5 in file"},
    {ERR_OPEN, "", "Can't open"}, // the row's trailing blank is not seen
    {ERR_OPEN, nullptr, "Can't open"},
    // Names too long for the 49 characters lose their front, marked by "...".
    {ERR_OPEN, "C:\\PICTURES\\HOLIDAYS\\SUMMER\\BEACH\\SUNSET\\BIRD.GIF",
     "Can't open ...LIDAYS\\SUMMER\\BEACH\\SUNSET\\BIRD.GIF"},
    {ERR_NOT_GIF, "C:\\PICTURES\\HOLIDAYS\\SUMMER\\BIRD.GIF",
     "...LIDAYS\\SUMMER\\BIRD.GIF is not a valid GIF file"},
    {ERR_OPEN, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLM",
     "Can't open ...OPQRSTUVWXYZ0123456789ABCDEFGHIJKLM"},
    {ERR_OPEN, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC",
     "Can't open ...EFGHIJKLMNOPQRSTUVWXYZ0123456789ABC"},
    {ERR_OPEN, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789AB",
     "Can't open ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789AB"},
};
INSTANTIATE_TEST_SUITE_P(Statuses, ReportStatus, testing::ValuesIn(STATUS_CASES));

TEST(ReportStatusMode, TextModeFirstLeavesAGraphicsMode)
{
    boot_machine();
    // Video mode 13h is 320 by 200 graphics, where text cells could not be read back; the true
    // passed next asks for text mode first.
    call_video_bios(0x13, 0, 0, 0);
    report_status(ERR_FILE, true, "X");
    EXPECT_TRUE(text_mode_active());
    EXPECT_EQ(row_text(22), "File error");
}

TEST(HelpScreen, FromTheMenuDrawsAllRowsInBrown)
{
    boot_machine();
    write_text(10, 60, 0x4F, "OLD TEXT THAT MUST GO");
    show_help(false);
    EXPECT_EQ(row_text(1), "Defaults:  Current directory for path, GIF for pic file and SLD for "
                           "slide file.");
    EXPECT_EQ(row_text(2), "lumo [path\\][filename][.ext] [/r] [/e] [/9].");
    EXPECT_EQ(row_text(3), "lumo [path][\\filespec] [/e] [/9]= menu of files in path meeting "
                           "filespec.");
    EXPECT_EQ(row_text(4), "lumo /@[path\\]filename[.ext] [/9] = do a slide show from commands "
                           "in filename.");
    EXPECT_EQ(row_text(5), "lumo /c  gives current configuration.  /9 also reads GIF89a files as "
                           "GIF87a.");
    EXPECT_EQ(row_text(8), "    Spacebar marks/unmarks files for viewing.");
    EXPECT_EQ(row_text(11), "Commands while viewing:");
    EXPECT_EQ(row_text(15), "    D makes a Deluxe Paint 2 (IFF) file with ext LBM.");
    EXPECT_EQ(row_text(23), "    Alt-F10 restores original palette.");
    EXPECT_EQ(row_text(24), "                      Press any key to return");
    // The title is checked only for its place: 15 blanks, then text that reaches past column 16.
    EXPECT_EQ(row_text(0).substr(0, 15), std::string(15, ' '));
    EXPECT_GT(row_text(0).size(), 16u);
    // Covers the whole screen, so a cell left over from the old text with attribute 4Fh would be
    // caught. ASSERT stops at the first wrong cell, where EXPECT could report up to 2000.
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++)
            ASSERT_EQ(row_attribute(row, col), 6) << row << "," << col;
}

} // namespace

namespace {

void print_cursor_at_exit()
{
    // The high byte is the row and the low byte the column. The output goes to stderr because that
    // is the stream EXPECT_EXIT matches against.
    uint16_t cursor = get_cursor();
    fprintf(stderr, "cursor %d,%d\n", cursor >> 8, cursor & 0xFF);
}

TEST(HelpScreen, SwitchEndsWithTheCursorBelowTheLastLine)
{
    boot_machine();
    // The handler is registered inside the statement, so it exists only in the child process and
    // runs when show_help ends it. The parent could not read the cursor itself, as the child's
    // memory is gone by then.
    EXPECT_EXIT(
        {
            atexit(print_cursor_at_exit);
            show_help(true);
        },
        testing::ExitedWithCode(0), "cursor 23,70");
}

} // namespace
