// The file menu run headless over scratch directories: paging, marks and the order of viewing,
// jumps by letter, the message line, the slide show of the marks and the mode keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/ui_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Attribute of the entry under the bar as long as that entry is unmarked. A marked entry under the
// bar shows 0x50 instead, so code that looks for BAR alone misses it.
constexpr uint8_t BAR = 0x60;
constexpr uint8_t MARKED = 0x05;
// Rows 0 and 1 hold the header, so the 20 entries of a column fill rows 2 to 21. Row 22 is the
// message line.
constexpr int FIRST_ROW = 2;

// Each test sets dir through make_dir before it uses at() or a reader, since every dump and shot
// is looked up under that directory.
struct MenuRun : testing::Test {
    std::string dir;

    void make_dir(const std::string& name) { dir = scratch_directory(name); }
    std::string at(const std::string& file) const { return dir + "/" + file; }

    // Menu position (0 to 79) of the entry under the bar, or -1.
    int bar_position(const std::string& attrs_file)
    {
        auto rows = read_attr_dump(at(attrs_file));
        for (int k = 0; k < 80; k++) {
            // Entries run down a column of 20 before the next column starts 20 cells to the right:
            // position 62 is row 62 % 20 + 2 = 4, column 62 / 20 * 20 = 60. Only the first cell of
            // the entry is looked at.
            size_t row = size_t(k % 20 + FIRST_ROW), col = size_t(k / 20 * 20);
            if (row < rows.size() && col < rows[row].size() && rows[row][col] == BAR)
                return k;
        }
        // Also the result when the bar stands on a marked entry, or when the dump has too few rows
        // or columns.
        return -1;
    }
    // Counts cells and not entries: a marked entry takes 17 of them, so three marks give 51. The
    // marked entry under the bar (0x50) counts too.
    int marked_cells(const std::string& attrs_file)
    {
        int count = 0;
        auto rows = read_attr_dump(at(attrs_file));
        // Stops before row 22 so that the colours of the message line can't be taken for marks.
        for (size_t r = FIRST_ROW; r < rows.size() && r < 22; r++)
            for (uint8_t a : rows[r])
                count += a == MARKED || a == 0x50;
        return count;
    }
    // A missing row gives "", which fails a comparison instead of reading past the dump. The
    // column must lie within the row; a length that runs beyond its end is cut there.
    std::string text_row(const std::string& text_file, int row, int col = 0, int length = 80)
    {
        auto rows = read_text_dump(at(text_file));
        if (size_t(row) >= rows.size())
            return "";
        return rows[size_t(row)].substr(size_t(col), size_t(length));
    }
};

// 85 entries make four full columns and a fifth of five, one column more than the screen shows, so
// the list can scroll by just one column, to start at entry 20.
TEST_F(MenuRun, EightyFiveFilesPageAsTheRulesSay)
{
    make_dir("ui_menu_paging");
    for (int i = 0; i < 85; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.GIF", i);
        write_bytes(at(name), Bytes{'x'});
    }
    // After PgUp the list starts at entry 0 again. Three Rights and two Downs then reach entry 3 *
    // 20 + 2 = 62 in the last visible column, where one more Right has to scroll.
    std::string keys = "{PgDn}{text:a1.txt}{attrs:a1.att}{PgDn}{attrs:a2.att}"
                       "{PgUp}{attrs:a3.att}{Right}{Right}{Right}{Down}{Down}{attrs:a4.att}"
                       "{Right}{text:a5.txt}{attrs:a5.att}{Esc}";
    LumoRun run = run_with_keys(dir, keys);
    ASSERT_EQ(run.exit_code, 0);
    // PgDn from the first entry: bar on entry 80, entries 20 to 84 shown.
    EXPECT_EQ(text_row("a1.txt", 2, 0, 7), "F20.GIF");
    // Entry 84 is at position 84 - 20 = 64, thus row 6, column 60. The row below it must be blank
    // because the list ends there.
    EXPECT_EQ(text_row("a1.txt", 6, 60, 7), "F84.GIF");
    EXPECT_EQ(text_row("a1.txt", 7, 60, 7), "       ");
    // Position 60 in a list that starts at entry 20 is entry 80, the top of the last column.
    EXPECT_EQ(bar_position("a1.att"), 60);
    EXPECT_EQ(bar_position("a2.att"), 60) << "PgDn again does nothing";
    EXPECT_EQ(bar_position("a3.att"), 0);
    EXPECT_EQ(bar_position("a4.att"), 62);
    // Right from entry 62 goes to entry 82 and scrolls by one column.
    EXPECT_EQ(text_row("a5.txt", 2, 0, 7), "F20.GIF");
    EXPECT_EQ(text_row("a5.txt", 4, 60, 7), "F82.GIF");
    // The bar keeps its place on the screen while the list moves under it: 82 - 20 = 62.
    EXPECT_EQ(bar_position("a5.att"), 62);
}

// The menu takes 500 files; with more in the directory the message line says so at once, and
// the list ends at the 500th name.
TEST_F(MenuRun, MoreThanFiveHundredFilesAreCutAndSaidToBe)
{
    // Both sides of the limit: 500 files must give no message, 501 must give it.
    for (int count : {500, 501}) {
        SCOPED_TRACE(count);
        make_dir("ui_menu_cut_" + std::to_string(count));
        for (int i = 0; i < count; i++) {
            char name[16];
            snprintf(name, sizeof name, "F%03d.GIF", i);
            write_bytes(at(name), Bytes{'x'});
        }
        // Six PgDn reach the last page, whose last column ends with the last entry.
        ASSERT_EQ(run_with_keys(dir, "{text:first.txt}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}{PgDn}"
                                     "{text:last.txt}{Esc}")
                      .exit_code,
                  0);
        const std::string message = "Only the first 500 files are listed";
        // The first dump comes before any key, so the message has to be there from the start.
        // Padding to 49 columns also catches stray text after it.
        EXPECT_EQ(text_row("first.txt", 22, 0, 49),
                  count > 500 ? message + std::string(49 - message.size(), ' ')
                              : std::string(49, ' '));
        // Row 21, column 60 is position 79, the last on the screen. The last page starts at entry
        // 420, and 420 + 79 = 499 for both counts.
        EXPECT_EQ(text_row("last.txt", 21, 60, 8), "F499.GIF");
    }
}

// Four pictures whose first row has its own colour.
struct Pictures : MenuRun {
    // The names are in alphabetical order, so the index of a picture is also its menu position
    // until a test adds more files. Picture i has its first row in colour i + 1.
    void make_pictures(const std::string& name)
    {
        make_dir(name);
        const char* names[] = {"ANT.GIF", "BIRD.GIF", "CAT.GIF", "DOG.GIF"};
        for (int i = 0; i < 4; i++)
            write_row_picture(at(names[i]), 100, 50, 16, i + 1);
    }
    // Uses the same picture + 1 as make_pictures; the two must change together. The table has
    // three bytes a colour, so picture 1 (BIRD) takes colour 2, bytes 6 to 8.
    uint32_t first_row_colour(int picture)
    {
        Bytes table = spread_table(16);
        int c = picture + 1;
        return dac_rgb(table[size_t(c * 3)], table[size_t(c * 3 + 1)], table[size_t(c * 3 + 2)]);
    }
    // The top left pixel is enough to tell the four pictures apart, since each has its own colour
    // in the first row.
    uint32_t corner(const std::string& shot)
    {
        auto row = shot_row(at(shot), 0);
        return row.empty() ? 0xFFFFFFFF : row[0];
    }
    // Goes by the size of the shot alone, so a picture shown on a 640 x 400 screen would pass as
    // text too.
    bool is_text_screen(const std::string& shot)
    {
        ScreenImage image;
        return read_shot(at(shot), image) && image.width == 640 && image.height == 400;
    }
};

// Every file the menu lists opens, for the information, the viewer and the slide show, in a
// directory part of any length the command line takes for a menu ("*.*" after it fills full_spec).
TEST_F(Pictures, ListedFilesOpenUnderTheLongestDirectoryPart)
{
    for (int length : {27, 28, 45}) {
        SCOPED_TRACE(length);
        make_dir("ui_menu_deep_" + std::to_string(length));
        // Directories of seven letters, then one of the one to eight letters left.
        std::string dos, host = dir;
        // Each whole directory takes eight characters with its backslash. Length 27 gives 26 / 8 =
        // 3 of them and a last name of 27 - 24 = 3 letters. The - 1 keeps the last name from being
        // empty when the length is a multiple of eight.
        int whole = (length - 1) / 8;
        for (int i = 0; i <= whole; i++) {
            std::string name(i < whole ? 7 : size_t(length - 8 * whole), char('A' + i));
            dos += (i ? "\\" : "") + name;
            host += "/" + name;
        }
        ASSERT_EQ(dos.size(), size_t(length));
        std::filesystem::create_directories(host);
        write_row_picture(host + "/PICTURE1.GIF", 100, 50, 16, 1);
        // F3 and Enter try the information and the viewer. The space then marks the only file,
        // which F2 needs for a slide show, and "x" stops the show.
        std::string keys =
            "{F3}{text:1.txt}{Enter}{shot:2.png}{Esc} {F2}{shot:3.png}{wait:7}x{Esc}";
        ASSERT_EQ(run_with_keys(dir, keys, {dos}).exit_code, 0);
        EXPECT_EQ(text_row("1.txt", 22, 0, 22), "Pic = 100x50x16 colors");
        EXPECT_EQ(corner("2.png"), first_row_colour(0));
        EXPECT_EQ(corner("3.png"), first_row_colour(0));
    }
}

// "C:" and "C:*.GIF" are drive C:'s current directory, the host's, and its files open.
TEST_F(Pictures, ADriveAloneListsTheCurrentDirectory)
{
    make_pictures("ui_menu_drive");
    for (const char* arg : {"C:", "C:*.GIF"}) {
        SCOPED_TRACE(arg);
        // The first Esc leaves the viewer, the second the menu.
        ASSERT_EQ(
            run_with_keys(dir, "{text:menu.txt}{Enter}{shot:ant.png}{Esc}{Esc}", {arg}).exit_code,
            0);
        EXPECT_EQ(text_row("menu.txt", 2, 0, 7), "ANT.GIF");
        EXPECT_EQ(corner("ant.png"), first_row_colour(0));
    }
}

TEST_F(Pictures, MarkedFilesAreViewedInTheOrderMarked)
{
    make_pictures("ui_menu_marks");
    // Each letter jumps to a file and the space marks it, in the order 1, 0, 2, which differs from
    // the list's order. The fourth Enter leaves the last picture and must bring back the menu.
    std::string keys = "B {attrs:m1.att}A C {attrs:m2.att}"
                       "{Enter}{shot:s1.png}{Enter}{shot:s2.png}{Enter}{shot:s3.png}{Enter}"
                       "{attrs:after.att}{shot:menu.png}{Esc}";
    LumoRun run = run_with_keys(dir, keys);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(bar_position("m1.att"), 2) << "Space moves the bar on";
    EXPECT_EQ(marked_cells("m2.att"), 3 * 17) << "three marked entries";
    EXPECT_EQ(corner("s1.png"), first_row_colour(1)) << "BIRD first";
    EXPECT_EQ(corner("s2.png"), first_row_colour(0)) << "then ANT";
    EXPECT_EQ(corner("s3.png"), first_row_colour(2)) << "then CAT";
    EXPECT_TRUE(is_text_screen("menu.png"));
    EXPECT_EQ(marked_cells("after.att"), 0) << "viewing unmarks all files";
}

TEST_F(Pictures, EscInTheViewerEndsTheSequenceAndClearsTheMarks)
{
    make_pictures("ui_menu_esc");
    // One Esc must drop the two pictures still waiting. The final Esc is then the menu's and ends
    // the program.
    std::string keys = "B A C {Enter}{shot:s1.png}{Esc}{shot:back.png}{attrs:after.att}{Esc}";
    LumoRun run = run_with_keys(dir, keys);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(corner("s1.png"), first_row_colour(1));
    EXPECT_TRUE(is_text_screen("back.png")) << "ANT and CAT are not shown";
    EXPECT_EQ(marked_cells("after.att"), 0);
}

TEST_F(Pictures, SpaceOnTheLastEntryMarksItAndTheBarStays)
{
    make_pictures("ui_menu_last");
    LumoRun run = run_with_keys(dir, "D {attrs:a.att}{Esc}");
    ASSERT_EQ(run.exit_code, 0);
    // 0x50 is not BAR, so -1 here means that the bar did not move to an unmarked entry.
    EXPECT_EQ(bar_position("a.att"), -1) << "the bar is drawn over a marked entry";
    auto rows = read_attr_dump(at("a.att"));
    ASSERT_GT(rows.size(), 5u);
    // DOG is entry 3, hence row 2 + 3 = 5.
    EXPECT_EQ(rows[5][0], 0x50);
}

TEST_F(MenuRun, JumpByLetterWalksThroughTheLetterAndWrapsRound)
{
    make_dir("ui_menu_letters");
    for (const char* name : {"ANT.GIF", "GIRAFFE.GIF", "GNU.GIF", "GOAT.GIF", "ZEBRA.GIF"})
        write_bytes(at(name), Bytes{'x'});
    std::string keys = "g{attrs:1.att}g{attrs:2.att}G{attrs:3.att}G{attrs:4.att}"
                       "Z{attrs:5.att}Z{attrs:6.att}Q{attrs:7.att}{Esc}";
    ASSERT_EQ(run_with_keys(dir, keys).exit_code, 0);
    // The fourth G wraps from GOAT to GIRAFFE. The second Z finds only ZEBRA again, and Q, which
    // starts no name, leaves the bar where it is. Small and capital letters do the same.
    const int expected[] = {1, 2, 3, 1, 4, 4, 4};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(bar_position(std::to_string(i + 1) + ".att"), expected[i]) << "press " << i + 1;
}

TEST_F(Pictures, InformationStaysThroughLettersAndSpaceAndGoesAtTheNextArrow)
{
    make_pictures("ui_menu_info");
    write_row_picture(at("BIG.GIF"), 320, 240, 256, 0);
    // X matches no file, and the space marks CAT and moves on to DOG; neither may clear the line.
    // The later B wraps round to BIG.GIF, which sorts before BIRD.GIF.
    std::string keys = "C{F3}{text:1.txt}{attrs:1.att}XC {text:2.txt}{Down}{text:3.txt}"
                       "B{F3}{text:4.txt}{Esc}";
    ASSERT_EQ(run_with_keys(dir, keys).exit_code, 0);
    EXPECT_EQ(text_row("1.txt", 22, 0, 23), "Pic = 100x50x16 colors ");
    auto attrs = read_attr_dump(at("1.att"));
    ASSERT_GT(attrs.size(), 22u);
    EXPECT_EQ(attrs[22][0], 0x04);
    EXPECT_EQ(text_row("2.txt", 22, 0, 22), "Pic = 100x50x16 colors");
    EXPECT_EQ(text_row("3.txt", 22, 0, 49), std::string(49, ' '));
    // The blank at the end matters: with an EGA count a comma would stand there.
    EXPECT_EQ(text_row("4.txt", 22, 0, 25), "Pic = 320x240x256 colors ")
        << "no EGA count with the 256-colour table";
}

TEST_F(Pictures, InformationCountsEgaColoursOnTheSixteenColourTable)
{
    make_pictures("ui_menu_info_ega");
    write_row_picture(at("BIG.GIF"), 320, 240, 256, 0);
    ASSERT_EQ(run_with_keys(dir, "B{F3}{text:1.txt}{Esc}", {"/E"}).exit_code, 0);
    std::string line = text_row("1.txt", 22);
    EXPECT_EQ(line.substr(0, 26), "Pic = 320x240x256 colors, ");
    // Only the wording is checked, so the count itself is not pinned down by this test.
    EXPECT_NE(line.find(" unique EGA colors"), std::string::npos) << line;
}

TEST_F(Pictures, SlideShowWithoutMarksSaysSo)
{
    make_pictures("ui_menu_f2_none");
    ASSERT_EQ(run_with_keys(dir, "{F2}{text:1.txt}{Down}{text:2.txt}{Esc}").exit_code, 0);
    EXPECT_EQ(text_row("1.txt", 22, 0, 26), "No files marked for slides");
    EXPECT_EQ(text_row("2.txt", 22, 0, 26), std::string(26, ' '));
}

TEST_F(Pictures, SlideShowOfTheMarksRunsUntilAKeyAndThenUnmarks)
{
    make_pictures("ui_menu_f2");
    // The shot is taken before the wait, while the first marked picture is up. No shot follows the
    // wait, as the show may have moved on by then.
    std::string keys = "A B {F2}{shot:s1.png}{wait:7}x{shot:back.png}{attrs:after.att}{Esc}";
    LumoRun run = run_with_keys(dir, keys);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(corner("s1.png"), first_row_colour(0)) << "ANT shown first, BIRD waits its turn";
    EXPECT_TRUE(is_text_screen("back.png"));
    EXPECT_EQ(marked_cells("after.att"), 0);
}

TEST_F(Pictures, ModeKeysRedrawTheHeader)
{
    make_pictures("ui_menu_modes");
    // F4 switches from VGA to EGA and back, and the lock set by F7 in between has to outlast both
    // the switch and the help screen. The "q" leaves help.
    std::string keys = "{F4}{text:1.txt}{F6}{attrs:2.att}{F7}{text:3.txt}{F4}{F5}{text:4.txt}"
                       "{F1}{text:help.txt}q{text:5.txt}{Esc}";
    ASSERT_EQ(run_with_keys(dir, keys).exit_code, 0);
    EXPECT_EQ(text_row("1.txt", 0, 0, 24), "512K ORCHID DESIGNER EGA");
    EXPECT_EQ(text_row("1.txt", 1, 0, 10), "640x350x16");
    auto attrs = read_attr_dump(at("2.att"));
    ASSERT_GT(attrs.size(), 1u);
    // The modes in row 1 stand 14 columns apart, so column 28 is the start of the third.
    EXPECT_EQ(attrs[1][28], 0x0A) << "F6 selects 800 x 600";
    EXPECT_EQ(text_row("3.txt", 0, 70, 4), "LOCK");
    EXPECT_EQ(text_row("4.txt", 0, 0, 24), "512K ORCHID DESIGNER VGA");
    EXPECT_EQ(text_row("help.txt", 1, 0, 9), "Defaults:");
    EXPECT_EQ(text_row("5.txt", 2, 0, 7), "ANT.GIF") << "back from help with the menu";
    EXPECT_EQ(text_row("5.txt", 0, 70, 4), "LOCK");
}

// Row 0 after the title is drawn: the board line, a blank, then the title centred on column 40,
// its front cut and marked "..." where it would reach the board line.
struct TitleCase {
    // Becomes part of the test's name, where googletest wants only letters, digits and
    // underscores, and no name twice.
    const char* name;
    const char* spec;
    const char* row; // columns 0 to 63
};
const TitleCase TITLE_CASES[] = {
    {"short", "*.GIF", "512K ORCHID DESIGNER VGA           *.GIF FILES"},
    {"longest_whole", "SUBDIR01\\SUBDIR02\\AN*.GIF",
     "512K ORCHID DESIGNER VGA SUBDIR01\\SUBDIR02\\AN*.GIF FILES"},
    {"cut", "SUBDIR01\\SUBDIR02\\SUBDIR03\\*.GIF",
     "512K ORCHID DESIGNER VGA ...UBDIR02\\SUBDIR03\\*.GIF FILES"},
};

class MenuTitle : public MenuRun, public testing::WithParamInterface<TitleCase> {};

TEST_P(MenuTitle, NeverCoversTheBoardLine)
{
    make_dir("ui_menu_title");
    fs::create_directories(at("SUBDIR01/SUBDIR02/SUBDIR03"));
    // Every directory named by a spec needs a file that matches it; ANT.GIF suits both "*.GIF" and
    // "AN*.GIF".
    for (const char* where : {"", "SUBDIR01/SUBDIR02/", "SUBDIR01/SUBDIR02/SUBDIR03/"})
        write_row_picture(at(std::string(where) + "ANT.GIF"), 8, 8, 16, 0);
    ASSERT_EQ(run_with_keys(dir, "{text:menu.txt}{Esc}", {GetParam().spec}).exit_code, 0);
    std::string row = GetParam().row;
    // The comparison ends at column 64, short of the lock sign at column 70. A row in the table
    // must not be longer than 64, or the subtraction wraps.
    EXPECT_EQ(text_row("menu.txt", 0, 0, 64), row + std::string(64 - row.size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(Specs, MenuTitle, testing::ValuesIn(TITLE_CASES),
                         [](const testing::TestParamInfo<TitleCase>& info) {
                             return std::string(info.param.name);
                         });

// "/EGA" entries make the EGA row shorter than the VGA row it replaces on F4.
TEST_F(MenuRun, F4LeavesNoRestOfTheLongerModeRow)
{
    make_dir("ui_menu_f4_rows");
    write_row_picture(at("ANT.GIF"), 8, 8, 16, 0);
    // The option's first two numbers show up as the third EGA mode, 1x2x16.
    ASSERT_EQ(run_with_keys(dir, "{text:vga.txt}{F4}{text:ega.txt}{F4}{text:back.txt}{Esc}",
                            {"/EGA1,2,3,4"})
                  .exit_code,
              0);
    const std::string vga = "320x200x256   640x350x256   640x480x256   800x600x256";
    const std::string ega = "640x350x16    640x480x16    1x2x16";
    EXPECT_EQ(text_row("vga.txt", 1), vga + std::string(80 - vga.size(), ' '));
    // The VGA row is 53 characters long and this one 34, so without the padding a rest in columns
    // 34 to 52 would go unseen.
    EXPECT_EQ(text_row("ega.txt", 1), ega + std::string(80 - ega.size(), ' '));
    EXPECT_EQ(text_row("back.txt", 1), vga + std::string(80 - vga.size(), ' '));
}

TEST_F(Pictures, FailedViewLeavesTheMessageOnTheMenu)
{
    make_pictures("ui_menu_fail");
    // Has no GIF signature, so it is refused at the header, while BROKEN.GIF below has a good
    // header and fails only in its picture data.
    write_bytes(at("BAD.GIF"), Bytes{'h', 'e', 'l', 'l', 'o'});
    GifFile broken;
    broken.width = 50;
    broken.height = 20;
    broken.global_table = spread_table(4);
    GifImage image;
    image.width = 50;
    image.height = 20;
    image.code_size = 2;
    // With code size 2, code 4 clears the table and 5 ends the data, so new strings start at 6.
    // After 1, 2, 3 only 6 and 7 are made and codes have grown to four bits, which lets 15 be
    // written at all.
    image.codes = {4, 1, 2, 3, 15}; // 15 names no string yet
    image.use_codes = true;
    broken.images = {image};
    write_bytes(at("BROKEN.GIF"), make_gif(broken));
    // The files sort as ANT, BAD, BIRD, BROKEN, CAT, DOG: B lands on BAD.GIF and two Downs reach
    // BROKEN.GIF.
    std::string keys = "B{Enter}{text:1.txt}{Down}{Down}{Enter}{shot:2.png}{text:2.txt}{Esc}";
    ASSERT_EQ(run_with_keys(dir, keys).exit_code, 0);
    EXPECT_EQ(text_row("1.txt", 22, 0, 33), "BAD.GIF is not a valid GIF file  ");
    EXPECT_TRUE(is_text_screen("2.png")) << "the menu is back in text mode";
    EXPECT_EQ(text_row("2.txt", 2, 0, 7), "ANT.GIF");
    EXPECT_EQ(text_row("2.txt", 22, 0, 9), "Bad code=");
}

} // namespace
