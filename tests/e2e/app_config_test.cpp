// The "/C" listing, and a copy of the binary whose configuration block has been edited.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app_run.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks what "/C" prints, first after mode switches on the command line, then from a copy of the
// binary whose block holds other names, bank counts and mode entries. The PatchedBinary tests that
// run a copy follow one order: SetUp reads the binary and finds the block, the put_ helpers change
// bytes in memory, write_binary stores them, and run_lumo is given the path of that copy. Further
// tests view generated pictures through the copy and compare a screenshot with the picture pixel
// by pixel, so a wrong bank switch shows up as wrong colours.
const std::string STORED_LISTING =
    "Current board is ORCHID DESIGNER using the TSENG chip set\n"
    "with 8 banks (512K) of display memory.\n"
    "VGA Modes: 320x200x256, 640x350x256, 640x480x256, 800x600x256, \n"
    "EGA Modes: 640x350x16, 640x480x16, 800x600x16, 1024x768x16, \n";

struct ListingCase {
    std::vector<std::string> args;
    std::string out;
};
class ConfigurationListing : public testing::TestWithParam<ListingCase> {};

TEST_P(ConfigurationListing, ShowsTheTablesAsTheyStandAtThatMoment)
{
    // The case's arguments keep their order behind --headless, because the order is what several
    // cases test.
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    LumoRun r = run_lumo(args, scratch_directory("app_listing"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, GetParam().out);
}

// Keeps the stored text up to "EGA Modes" and puts ega_line in its place, so ega_line has to bring
// its own label and newline.
std::string listing_with_ega(const std::string& ega_line)
{
    return STORED_LISTING.substr(0, STORED_LISTING.find("EGA Modes")) + ega_line;
}

// Switches act in the order given: an /EGA after "/C" comes too late for the listing. The first
// /EGA takes the third 16-colour entry and the stored fourth one disappears; further ones fill the
// entries behind it, so three switches give five modes. Numbers are kept to 16 bits: 70000 - 65536
// = 4464, and 0x10000 becomes 0.
const ListingCase LISTING_CASES[] = {
    {{"/C"}, STORED_LISTING},
    {{"/c"}, STORED_LISTING},
    {{"/CONFIG"}, STORED_LISTING},
    {{"--adapter", "ega", "/C"}, STORED_LISTING},
    {{"/C", "/EGA1280,1024,0X6A"}, STORED_LISTING},
    {{"/E", "/R", "FOO", "/C", "/?"}, STORED_LISTING},
    {{"/EGA1280,1024,0X6A,0", "/C"},
     listing_with_ega("EGA Modes: 640x350x16, 640x480x16, 1280x1024x16, \n")},
    {{"/EGA800,600,0X29", "/ega1024,768,0x37,0", "/C"},
     listing_with_ega("EGA Modes: 640x350x16, 640x480x16, 800x600x16, 1024x768x16, \n")},
    {{"/EGA1,2,3", "/EGA4,5,6", "/EGA7,8,9", "/C"},
     listing_with_ega("EGA Modes: 640x350x16, 640x480x16, 1x2x16, 4x5x16, 7x8x16, \n")},
    // A width of 0 takes the entry out of use.
    {{"/EGA0,600,0X29", "/C"}, listing_with_ega("EGA Modes: 640x350x16, 640x480x16, \n")},
    {{"/EGA70000,0X10000,1", "/C"},
     listing_with_ega("EGA Modes: 640x350x16, 640x480x16, 4464x0x16, \n")},
};
INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationListing, testing::ValuesIn(LISTING_CASES));

// The configuration block in a copy of the binary, found by its signature.
struct PatchedBinary : testing::Test {
    std::string dir;
    // SetUp sets only the path; the file is there once write_binary has run.
    std::string binary;
    Bytes program;
    // Offset of the signature in program; the offsets given to put_text and put_word count from
    // here.
    size_t block = 0;
    void SetUp() override
    {
        dir = scratch_directory("app_patched");
        program = read_bytes(lumo_binary());
        // The length is given because the signature includes its zero byte: 15 letters and the
        // terminator. Built from the literal alone, the string would stop before it.
        const std::string signature("Mode Structures\0", 16);
        auto at = std::search(program.begin(), program.end(), signature.begin(), signature.end());
        ASSERT_NE(at, program.end());
        block = size_t(at - program.begin());
        // The search starts one byte further on so that it can't find the first match again. With
        // a second match it would be unclear which block the program reads.
        ASSERT_EQ(std::search(at + 1, program.end(), signature.begin(), signature.end()),
                  program.end())
            << "the signature appears once";
        binary = dir + "/lumo";
    }
    void put_text(size_t offset, size_t size, const std::string& text)
    {
        // The whole field is cleared first, so a shorter name leaves no tail of the old one. A
        // text as long as the field leaves no terminator, and a longer one would run into the next
        // field.
        std::fill(program.begin() + block + offset, program.begin() + block + offset + size, 0);
        std::copy(text.begin(), text.end(), program.begin() + block + offset);
    }
    void put_word(size_t offset, uint16_t value)
    {
        // Low byte first: 1024 (0x0400) is stored as 00 04.
        program[block + offset] = uint8_t(value);
        program[block + offset + 1] = uint8_t(value >> 8);
    }
    // One mode entry: table 0 is the 256-colour table, 1 the 16-colour table.
    void put_entry(int table, int index, uint16_t ax, uint16_t width, uint16_t height,
                   uint16_t colors)
    {
        // The tables start at byte 88 and take 160 bytes each, ten entries of 16. Table 1, index 3
        // is at 88 + 160 + 48 = 296. Bytes 0, 1 and 4 to 9 of the entry keep their stored values.
        size_t at = size_t(88 + table * 160 + index * 16);
        put_word(at + 2, ax);
        put_word(at + 10, width);
        put_word(at + 12, height);
        put_word(at + 14, colors);
    }
    void write_binary()
    {
        write_bytes(binary, program);
        // The copy is written as plain data and needs the execute permission before it can be run.
        fs::permissions(binary, fs::perms::owner_all);
    }
};

// A 640 x 480 picture of 256 colours: its rows cross the 64 KB banks.
GifFile banked_picture(int seed)
{
    // A bank holds 65536 / 640 = 102.4 rows, so the bank changes in the middle of a row.
    return one_image_gif(640, 480, spread_table(256), pattern_pixels(640, 480, 256, seed));
}

// The pixels of a shot of the picture that are not its colours as the DAC shows them.
int wrong_pixels(const ScreenImage& shot, const GifFile& gif)
{
    const Bytes& pixels = gif.images[0].pixels;
    int wrong = 0;
    // The loop runs over the picture's pixels, so callers assert the size of the shot first.
    for (size_t i = 0; i < pixels.size(); i++) {
        const uint8_t* rgb = &gif.global_table[pixels[i] * 3];
        wrong += shot.pixels[i] != dac_rgb(rgb[0], rgb[1], rgb[2]);
    }
    return wrong;
}

TEST_F(PatchedBinary, BlockIsStoredAsLaidOut)
{
    EXPECT_EQ(std::string(program.begin() + block + 16, program.begin() + block + 32),
              std::string("ORCHID DESIGNER\0", 16));
    EXPECT_EQ(std::string(program.begin() + block + 66, program.begin() + block + 72),
              std::string("TSENG\0", 6));
    EXPECT_EQ(program[block + 86], 8);
    EXPECT_EQ(program[block + 88 + 2], 0x13);
    // 248 is 88 + 160, the start of the 16-colour table; 16 more is its second entry, and 2 more
    // the low byte of its ax.
    EXPECT_EQ(program[block + 248 + 16 + 2], 0x12);
}

TEST_F(PatchedBinary, ListingFollowsThePatchedValues)
{
    put_text(16, 50, "PATCHED BOARD");
    put_text(66, 20, "PARADISE");
    // 16 banks of 64K give the 1024K in the listing.
    put_word(86, 16);
    put_entry(0, 3, 0x60, 1024, 768, 256);
    // The stored table lists four modes, so index 4 adds a fifth, while index 3 above replaces
    // 800x600.
    put_entry(0, 4, 0x5F, 1280, 1024, 256);
    // A width of 0 ends the 16-colour list after 800x600.
    put_entry(1, 3, 0, 0, 0, 0);
    write_binary();
    LumoRun r = run_lumo({"--headless", "/C"}, dir, binary);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Current board is PATCHED BOARD using the PARADISE chip set\n"
                     "with 16 banks (1024K) of display memory.\n"
                     "VGA Modes: 320x200x256, 640x350x256, 640x480x256, 1024x768x256, "
                     "1280x1024x256, \n"
                     "EGA Modes: 640x350x16, 640x480x16, 800x600x16, \n");
}

TEST_F(PatchedBinary, BoardNameWithoutTerminatorStaysInItsField)
{
    // Both names fill their fields to the last byte, so reading on to a zero byte would run from
    // the board name into the chip set and from there into the bank count.
    put_text(16, 50, std::string(50, 'B'));
    put_text(66, 20, std::string(20, 'C'));
    write_binary();
    LumoRun r = run_lumo({"--headless", "/C"}, dir, binary);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Current board is " + std::string(50, 'B') +
                                                     " using the " + std::string(20, 'C') +
                                                     " chip set");
}

std::vector<std::string> text_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string all = read_file(path);
    size_t start = 0;
    // A line counts only when its newline is found; text behind the last newline is dropped.
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

TEST_F(PatchedBinary, MenuHeaderAndPictureFollowThePatchedBlock)
{
    // A Paradise board whose 640 x 480 mode is its own mode 5Fh, with 1 MB of display memory.
    put_text(16, 50, "PATCHED BOARD");
    put_text(66, 20, "PARADISE");
    put_word(86, 16);
    put_entry(0, 2, 0x5F, 640, 480, 256);
    put_entry(0, 3, 0, 0, 0, 0);
    write_binary();

    const GifFile gif = banked_picture(7);
    write_bytes(dir + "/big.gif", make_gif(gif));

    LumoRun menu = run_lumo({"--headless", "--keys", "{text:menu.txt}{Esc}"}, dir, binary);
    EXPECT_EQ(menu.exit_code, 0);
    std::vector<std::string> lines = text_lines(dir + "/menu.txt");
    // The rows are indexed below, so a dump of another length has to stop the test here.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0].substr(0, 24), "1024K PATCHED BOARD VGA ");
    // Each mode takes 14 columns, and three of them make the 42 compared.
    EXPECT_EQ(lines[1].substr(0, 42), "320x200x256   640x350x256   640x480x256   ");

    LumoRun view = run_lumo({"--headless", "--keys", "{shot:big.png}{Esc}", "BIG"}, dir, binary);
    EXPECT_EQ(view.exit_code, 0);
    ScreenImage shot;
    ASSERT_TRUE(read_png(dir + "/big.png", shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    EXPECT_EQ(wrong_pixels(shot, gif), 0)
        << "pixels wrong: the banks were not switched as the chip set wants";
}

// The machine and the program take the chip set from the block by one rule: the whole name.
// A name that only begins as another chip set's is Tseng's, for the adapter built as for the
// bank register the program drives; a banked picture then shows as on the stored Tseng board.
TEST_F(PatchedBinary, ANameThatOnlyBeginsAsAChipSetsIsTsengForMachineAndProgram)
{
    const GifFile gif = banked_picture(5);
    write_bytes(dir + "/banked.gif", make_gif(gif));
    // Each name starts again from the stored bytes, so no pass depends on the one before.
    const Bytes stored = program;
    // One exact name, one known name with a character added, one with a word added and one in
    // lower case; all four must act as Tseng.
    for (const char* name : {"TSENG", "PARADISE2", "VIDEO7 VRAM", "paradise"}) {
        SCOPED_TRACE(name);
        program = stored;
        put_text(66, 20, name);
        write_binary();
        LumoRun view =
            run_lumo({"--headless", "--keys", "{shot:banked.png}{Esc}", "BANKED"}, dir, binary);
        EXPECT_EQ(view.exit_code, 0);
        ScreenImage shot;
        ASSERT_TRUE(read_png(dir + "/banked.png", shot));
        ASSERT_EQ(shot.width * shot.height, 640 * 480);
        EXPECT_EQ(wrong_pixels(shot, gif), 0)
            << "the adapter's bank register is not the one the program drives";
    }
}

TEST_F(PatchedBinary, TsengBoardOfOneMegabyteDrawsWhatItsBankRegisterReaches)
{
    // 16 banks on the Tseng chip set, whose segment register holds banks 0 to 7 (512 rows of a
    // 1024-pixel mode); the rows below stay in the background colour, never over the top.
    put_word(86, 16);
    put_entry(0, 4, 0x38, 1024, 768, 256);
    // The first word of entry 4 in table 0, which put_entry leaves as it was.
    put_word(88 + 4 * 16, 0x0101); // a 256-colour entry whose colours go to the DAC
    write_binary();
    LumoRun listing = run_lumo({"--headless", "/C"}, dir, binary);
    EXPECT_EQ(listing.out.substr(0, listing.out.find("VGA Modes")),
              "Current board is ORCHID DESIGNER using the TSENG chip set\n"
              "with 16 banks (1024K) of display memory.\n");

    GifFile gif;
    gif.width = 1024;
    gif.height = 768;
    gif.global_table = spread_table(256);
    GifImage image;
    image.width = 1024;
    image.height = 768;
    // Only 255 colours are asked for, so that adding one ends at 255 and does not wrap to 0.
    image.pixels = pattern_pixels(1024, 768, 255, 3);
    for (uint8_t& p : image.pixels)
        ++p; // index 0 is the background alone
    gif.images = {image};
    write_bytes(dir + "/huge.gif", make_gif(gif));
    LumoRun view =
        run_lumo({"--headless", "--keys", "++{shot:huge.png}{Esc}", "HUGE"}, dir, binary);
    EXPECT_EQ(view.exit_code, 0);
    ScreenImage shot;
    ASSERT_TRUE(read_png(dir + "/huge.png", shot));
    ASSERT_EQ(shot.width, 1024);
    ASSERT_EQ(shot.height, 768);
    const uint8_t* background = &gif.global_table[0];
    int wrong = 0;
    for (int i = 0; i < 1024 * 768; i++) {
        // 8 banks of 65536 bytes are 512 rows of 1024 pixels: rows 0 to 511 must show the picture,
        // rows 512 to 767 colour 0.
        const uint8_t* rgb = i < 1024 * 512 ? &gif.global_table[image.pixels[i] * 3] : background;
        if (shot.pixels[i] != dac_rgb(rgb[0], rgb[1], rgb[2]))
            wrong++;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
