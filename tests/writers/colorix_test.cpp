/*
 * Paints a known pixel pattern on the screen, has save_colorix save it under the name PICTURE, and
 * reads the file back to compare header, palette and pixels. Two file layouts are covered: the
 * Colorix layout, which holds just the picture, and the EGA Paint layout, which holds the whole
 * screen. In the 16-colour modes the scripted key decides between them, N for the first and Y for
 * the second, so keys are queued before the save starts. The last test watches DOS memory instead,
 * to show that a very wide mode does not write past its block.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/picture_state.h"
#include "base/text_services.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/support/layout_readers.h"
#include "tests/support/painted_screen.h"
#include "writers/colorix.h"

namespace {

// One save in the Colorix layout: the screen and picture to paint, the keys waiting when the save
// starts, and the one file expected from it. With empty keys no answer is scripted.
struct RixCase {
    const char* name;
    PaintedMode mode;
    uint16_t pic_width, pic_height;
    const char* keys;
    const char* file;
    bool zoomed;
};
// The extension is not fixed by the mode alone: 256-colour entry 2 gives SCQ for a picture 360
// wide and SCF for one 640 wide.
const RixCase RIX_CASES[] = {
    {"Colours256Small", {true, 0}, 320, 200, "", "PICTURE.SCI", false},
    {"Colours256Width360", {true, 2}, 360, 100, "", "PICTURE.SCQ", false},
    {"Colours256Width640", {true, 2}, 640, 120, "", "PICTURE.SCF", false},
    {"Colours256Width800", {true, 3}, 800, 600, "", "PICTURE.SCN", false},
    {"Colours16AnswerN", {false, 1}, 301, 170, "N", "PICTURE.SCF", false},
    {"Colours16Tall600", {false, 2}, 640, 600, "", "PICTURE.SCN", false},
    {"Colours16Tall700", {false, 3}, 500, 700, "", "PICTURE.SCU", false},
    {"Colours256Zoomed", {true, 2}, 200, 60, "", "PICTURE.SCI", true},
};

class ColorixSave : public testing::TestWithParam<RixCase> {};

TEST_P(ColorixSave, FileFollowsTheLayoutAndHoldsTheScreen)
{
    const RixCase& c = GetParam();
    // The pattern is limited to the mode's colours, so a 16-colour screen can show each value
    // unchanged.
    const PixelPattern pattern = mixed_pattern(c.mode.mode_256 ? 256 : 16);
    InScratchDirectory dir(std::string("colorix_") + c.name);
    // The 9 is the value around the picture. The comparison below covers the picture's own size
    // only, so a saved row that started or ended in the wrong place would show up as wrong pixels.
    show_painted_picture(c.mode, c.pic_width, c.pic_height, pattern, 9, c.zoomed);
    set_key_script(c.keys);
    ASSERT_EQ(save_colorix("PICTURE"), 0);
    // Counts the directory's entries: one save must leave one file, with no second layout or work
    // file beside it.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);

    ColorixFile rix;
    std::string error;
    ASSERT_TRUE(read_colorix_file(dir.path + "/" + c.file, rix, error)) << error;
    EXPECT_EQ(rix.width, c.pic_width);
    EXPECT_EQ(rix.height, c.pic_height);
    EXPECT_EQ(rix.palette_type, 0xAF);
    EXPECT_EQ(rix.storage_type, 0);
    // The palette gives the colours the pixel values show, at 6 bits.
    for (int v = 0; v < (c.mode.mode_256 ? 256 : 16); ++v) {
        uint8_t rgb[3];
        // Entry v starts at byte 3 * v, so entry 5 is bytes 15 to 17. A shown component of 170
        // must be stored as 170 >> 2 = 42.
        shown_colour(uint8_t(v), rgb);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(rix.palette[3 * v + k], rgb[k] >> 2) << "entry " << v;
    }
    int wrong = 0;
    for (uint16_t y = 0; y < c.pic_height; ++y)
        for (uint16_t x = 0; x < c.pic_width; ++x) {
            // Rows follow each other without padding: in a picture 320 wide, pixel (3, 2) is at 2
            // * 320 + 3 = 643.
            const uint8_t got = rix.pixels[size_t(y) * c.pic_width + x];
            // The count goes up only on a mismatch, and for each one; just the first five are
            // printed, so a badly wrong file does not flood the log.
            if (got != pattern(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got) << " for "
                              << int(pattern(x, y));
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ColorixSave, testing::ValuesIn(RIX_CASES),
                         [](const testing::TestParamInfo<RixCase>& info) {
                             // GoogleTest makes this text part of the test's name, so case names
                             // must be unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

// One save in the whole-screen layout. The line count is the screen's height, which the file must
// have even when the picture is smaller.
struct EgaCase {
    const char* name;
    int entry;
    uint16_t pic_width, pic_height;
    const char* file;
    uint16_t lines;
    bool zoomed;
};
const EgaCase EGA_CASES[] = {
    {"Mode350", 0, 200, 100, "PICTURE.SCR", 350, false},
    {"Mode480", 1, 640, 480, "PICTURE.SCP", 480, false},
    {"Mode480Zoomed", 1, 150, 120, "PICTURE.SCP", 480, true},
};

class EgaPaintSave : public testing::TestWithParam<EgaCase> {};

// The file is the whole screen as shown, whatever the picture's size: under zoom the doubled
// picture.
TEST_P(EgaPaintSave, FileIsTheWholeScreen)
{
    const EgaCase& c = GetParam();
    const PixelPattern pattern = mixed_pattern(16);
    InScratchDirectory dir(std::string("egapaint_") + c.name);
    show_painted_picture({false, c.entry}, c.pic_width, c.pic_height, pattern, 9, c.zoomed);
    // The whole-screen file is still expected with k queued ahead of Y, so the k must not count as
    // a refusal.
    set_key_script("kY");
    ASSERT_EQ(save_colorix("PICTURE"), 0);

    EgaPaintFile ega;
    std::string error;
    ASSERT_TRUE(read_ega_paint_file(dir.path + "/" + c.file, c.lines, ega, error)) << error;
    EXPECT_TRUE(std::equal(ega.palette, ega.palette + 16, picture.ega_palette));
    const uint16_t scale = c.zoomed ? 2 : 1;
    int wrong = 0;
    for (uint16_t y = 0; y < c.lines; ++y)
        for (uint16_t x = 0; x < 640; ++x) {
            // Dividing by the scale maps a screen pixel back to the picture. Zoomed, the picture
            // 150 wide covers x 0 to 299: 299 / 2 = 149 is inside, 300 / 2 = 150 is outside and
            // shows the border value 9.
            const bool inside = x / scale < c.pic_width && y / scale < c.pic_height;
            const uint8_t want = inside ? pattern(x / scale, y / scale) : 9;
            if (ega.pixel(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(ega.pixel(x, y))
                              << " for " << int(want);
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, EgaPaintSave, testing::ValuesIn(EGA_CASES),
                         [](const testing::TestParamInfo<EgaCase>& info) {
                             return std::string(info.param.name);
                         });

// A 16-colour mode narrower than 640 pixels (320 x 200, BIOS mode 0Dh, added to the table): each
// plane line is the screen's line, then colour 0 up to 640 pixels.
TEST(EgaPaintNarrow, PlaneLinesArePaddedWithColourZero)
{
    const ModeEntry narrow = {0, 0, 0x000D, 0, 0, 0, 320, 200, 16};
    const PixelPattern pattern = mixed_pattern(16);
    InScratchDirectory dir("egapaint_narrow");
    show_painted_picture({false, 4, &narrow}, 200, 150, pattern);
    // Makes sure the added mode is really in use; on a screen 640 wide there would be no padding
    // to test.
    ASSERT_EQ(picture.screen_width, 320);
    set_key_script("Y");
    ASSERT_EQ(save_colorix("PICTURE"), 0);
    EgaPaintFile ega;
    std::string error;
    ASSERT_TRUE(read_ega_paint_file(dir.path + "/PICTURE.SCR", 200, ega, error)) << error;
    int wrong = 0;
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 640; ++x) {
            const uint8_t want = x >= 320 ? 0 : x < 200 && y < 150 ? pattern(x, y) : 9;
            if (ega.pixel(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(ega.pixel(x, y))
                              << " for " << int(want);
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

// A 256-colour mode 1024 pixels wide (added to the table) has a strip of 81 x 1024 bytes, more
// than the 64 KB block kept over the question: a block of DOS memory just behind a 64 KB hole,
// where the question's block goes, stays untouched, and the picture is saved whole.
TEST(ColorixStrip, WideModeStripStaysInsideItsBlock)
{
    const ModeEntry wide = {1, 1, 0x0038, 0, 0, 0, 1024, 512, 256};
    const PixelPattern pattern = mixed_pattern(256);
    InScratchDirectory dir("colorix_wide");
    show_painted_picture({true, 4, &wide}, 1024, 512, pattern);
    ASSERT_EQ(picture.screen_width, 1024);
    // 4096 paragraphs of 16 bytes are exactly 64 KB. A strip of 82944 bytes written there would
    // run 17408 bytes into the 32 KB guard block behind it.
    const uint16_t hole = alloc_paragraphs(4096);
    const uint16_t behind = alloc_paragraphs(2048);
    ASSERT_NE(hole, 0);
    // The blocks must touch, or the first bytes of an overrun would land in the gap unnoticed.
    ASSERT_EQ(behind, hole + 4096);
    mem_fill(behind, 0, 0x5A, 2048 * 16);
    // Freed only after the guard block has its place, so that the hole is there for the save to
    // use.
    free_paragraphs(hole);

    ASSERT_EQ(save_colorix("PICTURE"), 0);
    // Turns the byte count into segment and offset: byte 40 is at segment behind + 2, offset 8.
    for (uint32_t at = 0; at < 2048 * 16; ++at)
        ASSERT_EQ(mem_read(uint16_t(behind + at / 16), uint16_t(at % 16)), 0x5A) << at;
    ColorixFile rix;
    std::string error;
    ASSERT_TRUE(read_colorix_file(dir.path + "/PICTURE.SCN", rix, error)) << error;
    for (uint16_t y = 0; y < 512; ++y)
        for (uint16_t x = 0; x < 1024; ++x)
            ASSERT_EQ(rix.pixels[size_t(y) * 1024 + x], pattern(x, y)) << x << "," << y;
}

} // namespace
