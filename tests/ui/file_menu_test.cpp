// The file menu's parts: entries and their sizes, the page rules of the moves, the bar and the
// marks on the text screen, the picture path.
#include "ui/file_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/text_services.h"
#include "platform/display_output.h"
#include "platform/runtime_library.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace {

// A menu of `count` entries named F000.GIF, F001.GIF, ... drawn on a fresh text screen.
class Menu : public testing::Test {
  protected:
    // menu_list points into this vector, so it must not be resized while the menu is in use.
    std::vector<MenuEntry> entries;

    void make_menu(int count)
    {
        boot_machine(CHIP_TSENG);
        // Video mode 3 is 80 x 25 colour text, the layout that the cell arithmetic below counts
        // on.
        call_video_bios(3, 0, 0, 0);
        entries.assign(size_t(count), MenuEntry{});
        for (int i = 0; i < count; i++) {
            char name[16];
            snprintf(name, sizeof name, "F%03d.GIF", i);
            // The name is padded or cut to 12 characters so that the sizes line up in one column.
            snprintf(entries[size_t(i)].text, MENU_ENTRY_SIZE, "%-12.12s %3dK", name, 1);
        }
        menu_list = entries.data();
        file_count = int16_t(count);
        page_top = 0;
        // 10 entries give 9; 85 entries fill the page and give 79.
        page_last = int16_t(count < MENU_PAGE ? count - 1 : MENU_PAGE - 1);
        bar_index = 0;
        marked_count = 0;
        draw_menu(page_top, page_last);
        // The bar goes on after the drawing, since it changes the colours of an entry that is
        // already on the screen.
        toggle_bar(bar_index);
    }
    // The global would otherwise still point at the entries after the fixture is destroyed.
    void TearDown() override { menu_list = nullptr; }

    // Attribute of the first cell of the entry on the screen, or -1 when it is not on the page.
    int attribute_of(int index)
    {
        if (index < page_top || index > page_last)
            return -1;
        // Entries run down a column before the next one starts: entry 44 is in row 4 of column 2,
        // which is screen row 6, column 40.
        int k = index - page_top;
        int row = k % MENU_ROWS + MENU_FIRST_ROW, col = k / MENU_ROWS * MENU_COLUMN_WIDTH;
        // Each cell is two bytes, the character and then its attribute, hence the doubling and the
        // 1 added.
        return text_buffer()[(row * 80 + col) * 2 + 1];
    }
    std::string text_at(int row, int col, int length)
    {
        std::string s;
        // Reads the even bytes only: row 2, column 20 starts at byte 360.
        for (int i = 0; i < length; i++)
            s += char(text_buffer()[(row * 80 + col + i) * 2]);
        return s;
    }
};

struct MoveCase {
    const char* name;
    int count;
    std::vector<int16_t> setup; // moves made first
    int16_t delta;
    int16_t bar, top, last; // after the move
};
// A move that would leave the list is refused, not shortened: from 83 of 85 entries, 20 more stays
// at 83. A move off the page shifts it by whole columns of 20: from 62 to 82 the top goes from 0
// to 20, and the page then ends at 84, the last entry.
const MoveCase MOVE_CASES[] = {
    {"PgDn from the first of 85", 85, {}, 80, 80, 20, 84},
    {"PgDn again does nothing", 85, {80}, 80, 80, 20, 84},
    {"Right from 62 scrolls a column", 85, {20, 20, 20, 1, 1}, 20, 82, 20, 84},
    {"Right with fewer than 20 after", 85, {80, -1, 1, 1, 1, 1}, 20, 83, 20, 84},
    {"Left within the first 20", 85, {5}, -20, 5, 0, 79},
    {"PgUp within the first 80", 85, {40}, -80, 40, 0, 79},
    {"PgUp back from the last page", 85, {80}, -80, 0, 0, 79},
    {"Down past the page end", 85, {20, 20, 20, 19}, 1, 80, 20, 84},
    {"Up before the page top", 85, {80, -60}, -1, 19, 0, 79},
    {"Down on the last entry", 10, {9}, 1, 9, 0, 9},
    {"Up on the first entry", 10, {}, -1, 0, 0, 9},
    {"PgDn of 200 from 0", 200, {}, 80, 80, 80, 159},
    {"Right on the last page of 200", 200, {80, 80, 20}, 20, 180, 120, 199},
};

class MenuMove : public Menu, public testing::WithParamInterface<MoveCase> {};
TEST_P(MenuMove, FollowsThePageRules)
{
    make_menu(GetParam().count);
    // The starting position is reached through menu_move itself, so bar and page agree as they
    // would after key presses.
    for (int16_t d : GetParam().setup)
        menu_move(d);
    menu_move(GetParam().delta);
    EXPECT_EQ(bar_index, GetParam().bar);
    EXPECT_EQ(page_top, GetParam().top);
    EXPECT_EQ(page_last, GetParam().last);
    // 60h is the normal 06h with foreground and background swapped.
    EXPECT_EQ(attribute_of(bar_index), 0x60) << "the bar is on its entry";
    // The remaining entries must be back in the normal colour, which catches a bar left behind at
    // its old place.
    for (int i = page_top; i <= page_last; i++) {
        if (i != bar_index) {
            ASSERT_EQ(attribute_of(i), 6) << "entry " << i;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, MenuMove, testing::ValuesIn(MOVE_CASES),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are replaced; the case names must still differ
                             // afterwards.
                             std::string name;
                             for (const char* c = info.param.name; *c; c++)
                                 name += isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(Menu, BarSwapsColoursAndTwiceGivesThemBack)
{
    make_menu(30);
    EXPECT_EQ(attribute_of(0), 0x60);
    toggle_bar(0);
    EXPECT_EQ(attribute_of(0), 6);
    // Entry 3 is marked while the bar is elsewhere, which shows the mark's own colour first.
    mark_entry(3);
    EXPECT_EQ(attribute_of(3), 5);
    // The swap works on the mark's colour as well, 05h to 50h, and a second one gives the mark
    // back.
    toggle_bar(3);
    EXPECT_EQ(attribute_of(3), 0x50);
    toggle_bar(3);
    EXPECT_EQ(attribute_of(3), 5);
}

TEST_F(Menu, MarksKeepTheirOrderAndSurviveARedraw)
{
    // 100 entries put number 90 beyond the first page, so a mark on an entry that is off the
    // screen is covered too.
    make_menu(100);
    for (int16_t i : {7, 2, 90, 40})
        mark_entry(i);
    mark_entry(2);
    ASSERT_EQ(marked_count, 4) << "a file is marked once only";
    // 90 stands at place 2, counted from 0, in the list 7, 2, 90, 40; 40 is expected to close the
    // gap.
    unmark_entry(90, 2);
    ASSERT_EQ(marked_count, 3);
    EXPECT_EQ(marked_list[0], 7);
    EXPECT_EQ(marked_list[1], 2);
    EXPECT_EQ(marked_list[2], 40);
    // Wiping the screen first means that the colours checked below can come only from the redraw.
    clear_text_screen();
    draw_menu(page_top, page_last);
    EXPECT_EQ(attribute_of(7), 5);
    EXPECT_EQ(attribute_of(2), 5);
    EXPECT_EQ(attribute_of(40), 5);
    EXPECT_EQ(attribute_of(41), 6);
}

TEST_F(Menu, ScreenLayout)
{
    // 45 entries fill two columns of 20 and leave five in the third, so the last is F044 in screen
    // row 6.
    make_menu(45);
    EXPECT_EQ(text_at(2, 0, 17), "F000.GIF       1K");
    EXPECT_EQ(text_at(21, 0, 8), "F019.GIF");
    EXPECT_EQ(text_at(2, 20, 8), "F020.GIF");
    EXPECT_EQ(text_at(6, 40, 8), "F044.GIF");
    EXPECT_EQ(text_at(23, 4, 20), "SPACE to mark/unmark");
    EXPECT_EQ(text_at(24, 4, 17), "F4=VGA/EGA toggle");
}

// Every directory part the command line takes holds every name a listing gives.
TEST(PicturePath, HoldsTheLongestDirectoryPartAndName)
{
    struct Case {
        int dir_length; // dir_part's characters, its final "\" included
        const char* name;
    };
    // The last case is the longest directory part that fits with its terminating zero.
    const Case cases[] = {{8, "BIRD.GIF"},
                          {27, "PICTURE1.GIF"},
                          {28, "PICTURE1.GIF"},
                          {DIR_PART_SIZE - 1, "PICTURE1.GIF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dir_length) + " " + c.name);
        MenuEntry entry[1];
        // Short names are padded with blanks and followed by the size; the path expected below
        // holds neither.
        snprintf(entry[0].text, MENU_ENTRY_SIZE, "%-12s %3dK", c.name, 3);
        menu_list = entry;
        file_count = 1;
        // The drive, colon and two backslashes take 4 characters: a length of 27 leaves 23 for the
        // D's.
        std::string dir = "C:\\" + std::string(size_t(c.dir_length - 4), 'D') + "\\";
        snprintf(dir_part, DIR_PART_SIZE, "%s", dir.c_str());
        EXPECT_EQ(build_picture_path(0), 0);
        EXPECT_EQ(std::string(picture_path), dir + c.name);
    }
    // Both are globals, and menu_list still points at an array that went out of scope with the
    // loop.
    dir_part[0] = '\0';
    menu_list = nullptr;
}

// Sizes to the nearest thousand, four digits from 999 500 bytes on; at most 500 entries.
TEST(ReadDirectory, MakesEntriesWithTheirSizes)
{
    boot_machine(CHIP_TSENG);
    // The directory must hold no other GIF files, or the count of 5 below fails.
    std::string dir = scratch_directory("ui_read_directory");
    struct SizeCase {
        const char* name;
        uint32_t size;
        const char* text;
    };
    // The pairs sit on either side of a rounding step: 1499 gives 1 and 1500 gives 2. From 999500
    // the size has four digits and the text grows from 17 to 18 characters.
    const SizeCase cases[] = {
        {"A.GIF", 499, "A.GIF          0K"},     {"B.GIF", 1499, "B.GIF          1K"},
        {"C.GIF", 1500, "C.GIF          2K"},    {"D.GIF", 999499, "D.GIF        999K"},
        {"E.GIF", 999500, "E.GIF        1000K"},
    };
    for (const SizeCase& c : cases) {
        // The stream closes at the end of each pass, so the full size is in the file before the
        // directory is read.
        std::ofstream out(dir + "/" + c.name, std::ios::binary);
        out << std::string(c.size, 'x');
    }
    std::vector<MenuEntry> entries(MENU_CAPACITY);
    std::string spec = dos_path(dir) + "\\*.GIF";
    int16_t made = read_directory(spec.c_str(), entries.data(), MENU_CAPACITY);
    ASSERT_EQ(made, 5);
    std::vector<std::string> texts;
    for (int i = 0; i < made; i++)
        texts.push_back(entries[size_t(i)].text);
    // Each text is searched for, so the test does not depend on the order in which the directory
    // lists its files.
    for (const SizeCase& c : cases)
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.text;
    // With room for 2 of the 5 files, the count returned is what was stored, not what was found.
    EXPECT_EQ(read_directory(spec.c_str(), entries.data(), 2), 2) << "bounded by the room";
}

} // namespace
