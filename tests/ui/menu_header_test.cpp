/*
 * Boots the test machine, sets the mode globals, draws the mode header into text memory and reads
 * rows 0 and 1 back as characters and attributes. What is drawn depends on shared tables, the
 * table switch and the selected index, so each test boots anew and clears the text screen before
 * it draws.
 */
#include "ui/menu_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/mode_config.h"
#include "base/text_services.h"
#include "platform/display_output.h"
#include "tests/support/machine_fixture.h"

namespace {

std::string text_row(int row, int col, int count)
{
    std::string s;
    // A cell is two bytes, character first: row 1, column 14 starts at byte (80 + 14) * 2 = 188,
    // with its attribute at 189.
    for (int i = 0; i < count; i++)
        s += char(text_buffer()[(row * 80 + col + i) * 2]);
    return s;
}
uint8_t attr_at(int row, int col)
{
    return text_buffer()[(row * 80 + col) * 2 + 1];
}

TEST(ModeHeader, ShowsBoardTableLockAndSelectedEntry)
{
    boot_machine();
    clear_text_screen();
    vga_index = 1;
    lock_mode = true;
    draw_mode_header();
    EXPECT_EQ(text_row(0, 0, 25), "512K ORCHID DESIGNER VGA ");
    EXPECT_EQ(attr_at(0, 0), 4);
    EXPECT_EQ(text_row(0, 70, 5), "LOCK ");
    EXPECT_EQ(attr_at(0, 70), 4);
    EXPECT_EQ(text_row(1, 0, 56), "320x200x256   640x350x256   640x480x256   800x600x256   ");
    EXPECT_EQ(attr_at(1, 0), 1);
    EXPECT_EQ(attr_at(1, 14), 10);
    EXPECT_EQ(attr_at(1, 28), 1);
}

TEST(ModeHeader, EgaTableAfterTwoSpecsShowsFourModesAndNoGaps)
{
    boot_machine();
    read_mode_spec("EGA800,600,0X29,0");
    read_mode_spec("EGA1024,768,0X37,0");
    mode_structures.ega_modes[0].width = 0; // an entry not in use takes no place
    use_vga_modes = false;
    ega_index = 2;
    clear_text_screen();
    draw_mode_header();
    EXPECT_EQ(text_row(0, 0, 25), "512K ORCHID DESIGNER EGA ");
    EXPECT_EQ(text_row(0, 70, 4), "    ");
    // Entry 0 is skipped, so table index 2 is drawn second, at column 14, and the highlight must
    // follow it there.
    EXPECT_EQ(text_row(1, 0, 42), "640x480x16    800x600x16    1024x768x16   ");
    EXPECT_EQ(attr_at(1, 0), 1);
    EXPECT_EQ(attr_at(1, 14), 10);
}

TEST(ModeHeader, ClearsTheModeRowBeforeDrawingIt)
{
    boot_machine();
    clear_text_screen();
    write_text(1, 0, 0x1F, std::string(80, 'Z').c_str());
    use_vga_modes = false;
    draw_mode_header();
    const std::string modes = "640x350x16    640x480x16    800x600x16    1024x768x16";
    EXPECT_EQ(text_row(1, 0, 80), modes + std::string(80 - modes.size(), ' '));
    EXPECT_EQ(attr_at(1, 79), 6) << "blank as a cleared screen";
}

TEST(ModeHeader, LongPatchedBoardNameStaysInItsField)
{
    boot_machine();
    // Filling the whole field leaves no terminating zero, so the drawing has to stop at the
    // field's size, columns 5 to 54.
    memset(mode_structures.board_name, 'X', sizeof mode_structures.board_name);
    clear_text_screen();
    draw_mode_header();
    EXPECT_EQ(text_row(0, 0, 5), "512K ");
    EXPECT_EQ(text_row(0, 50, 5), "XXXXX");
    EXPECT_EQ(text_row(0, 55, 5), " VGA ");
    EXPECT_EQ(board_line_length(), 59);
}

} // namespace
