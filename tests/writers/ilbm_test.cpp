/*
 * Tests the ILBM writer in two layers. The row packer is called directly on small rows and
 * compared with bytes written out by hand. Then whole saves of painted pictures are checked chunk
 * by chunk and shown again by ilbmtoppm. Further tests cover the pad byte, repeated saves and two
 * ways of running out of disk space: one returns to the caller, the other ends the process.
 * Scripted keys show whether a save stopped to wait.
 */
#include "writers/ilbm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/picture_state.h"
#include "platform/machine.h"
#include "platform/runtime_library.h"
#include "tests/support/gif_builder.h"
#include "tests/support/screen_fixture.h"
#include "writers/writer.h"

namespace {

Bytes repeat(size_t count, uint8_t value)
{
    return Bytes(count, value);
}

Bytes counting(size_t count, uint8_t from = 0)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(from + i);
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes alternating(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i % 2 ? 0xAA : 0x55);
    return bytes;
}

struct PackCase {
    const char* what;
    Bytes row;
    Bytes packed;
};
// A control byte n up to 127 announces n + 1 literals; a higher one repeats the next byte 257 - n
// times. So D9h (217) means 40 copies and 82h (130) means 127. Runs and literal groups both end at
// 127 bytes here, which is why 128 equal bytes become 82h 01h and then the single 00h 01h.
const PackCase PACK_CASES[] = {
    {"40 equal bytes", repeat(40, 0x5A), {0xD9, 0x5A}},
    {"40 bytes that differ in turn", alternating(40), join({{39}, alternating(40)})},
    {"two equal bytes are a run", repeat(2, 7), {0xFF, 7}},
    {"a run of 127", repeat(127, 1), {0x82, 1}},
    {"a run of 128 is 127 and a single", repeat(128, 1), {0x82, 1, 0, 1}},
    {"a pair inside literals closes the group", {1, 2, 2, 3}, {0, 1, 0xFF, 2, 0, 3}},
    {"a group holds 127 bytes at most", counting(130),
     join({{126}, counting(127), {2}, counting(3, 127)})},
    {"a single byte", {9}, {0, 9}},
};
class PackByteRun1 : public testing::TestWithParam<PackCase> {};

TEST_P(PackByteRun1, PacksRunsAndLiteralGroups)
{
    const PackCase& c = GetParam();
    Bytes packed(2 * c.row.size(), 0xEE);
    const uint16_t count = pack_byterun1(c.row.data(), packed.data(), uint16_t(c.row.size()));
    packed.resize(count);
    EXPECT_EQ(packed, c.packed);
}
INSTANTIATE_TEST_SUITE_P(Cases, PackByteRun1, testing::ValuesIn(PACK_CASES));

// Singles between pairs make the most of a row: four packed bytes for every three.
TEST(PackByteRun1, StaysInsideTwiceTheRow)
{
    // 40 groups make a row of 120 bytes that packs to 160, while one control byte per 127 would
    // allow only 121. The byte at offset 240, just past twice the row, must keep its EEh fill.
    Bytes row;
    for (int i = 0; i < 40; ++i)
        row.insert(row.end(), {uint8_t(3 * i), uint8_t(3 * i + 1), uint8_t(3 * i + 1)});
    Bytes packed(2 * row.size() + 16, 0xEE);
    const uint16_t count = pack_byterun1(row.data(), packed.data(), uint16_t(row.size()));
    EXPECT_EQ(count, 4 * 40);
    EXPECT_GT(count, row.size() + (row.size() + 126) / 127);
    EXPECT_EQ(packed[2 * row.size()], 0xEE);
}

uint32_t long_at(const Bytes& file, size_t at)
{
    // IFF numbers are stored high byte first. The cast keeps the top byte from being shifted into
    // the sign bit of an int.
    return uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
}

uint16_t word_at(const Bytes& file, size_t at)
{
    return uint16_t(file[at] << 8 | file[at + 1]);
}

class IlbmSave : public testing::TestWithParam<SaveCase> {};

TEST_P(IlbmSave, WritesChunksThatIlbmtoppmShowsAsTheScreen)
{
    const SaveCase& c = GetParam();
    InScratchDirectory dir("ilbm_save");
    const PixelPattern pattern = mixed_pattern(c.mode.mode_256 ? 256 : 16);
    show_painted_picture(c.mode, c.width, c.height, pattern);
    // Builds the colour map the file should hold: the picture's own palette, or the EGA colours in
    // a 16-colour mode.
    uint8_t colours[PALETTE_BYTES];
    memcpy(colours, picture.palette, PALETTE_BYTES);
    if (!c.mode.mode_256)
        ega_to_rgb(colours);
    // The X must still be unread after the save, which proves that a successful save takes no key.
    set_key_script("X");
    ASSERT_EQ(save_ilbm("PIC"), 0);
    EXPECT_EQ(console_getch(), 'X');

    const Bytes file = file_bytes("PIC.LBM");
    const uint16_t planes = c.mode.mode_256 ? 8 : 4;
    const uint32_t map = c.mode.mode_256 ? 768 : 48;
    // Everything before the BODY data takes 56 + map bytes: 12 for FORM and ILBM, 28 for BMHD, 8 +
    // map for CMAP and 8 for the BODY header. The assertion keeps the fixed offsets below inside
    // the file.
    ASSERT_GT(file.size(), 56 + map);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    EXPECT_EQ(long_at(file, 4) + 8, file.size());
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "ILBMBMHD");
    EXPECT_EQ(long_at(file, 16), 20u);
    EXPECT_EQ(word_at(file, 20), c.width);
    EXPECT_EQ(word_at(file, 22), c.height);
    EXPECT_EQ(file[28], planes);
    EXPECT_EQ(file[30], 1);
    EXPECT_EQ(file[34], 1);
    EXPECT_EQ(file[35], 1);
    EXPECT_EQ(word_at(file, 36), picture.view_width);
    EXPECT_EQ(word_at(file, 38), picture.screen_height);
    EXPECT_EQ(std::string(file.begin() + 40, file.begin() + 44), "CMAP");
    EXPECT_EQ(long_at(file, 44), map);
    EXPECT_EQ(Bytes(file.begin() + 48, file.begin() + 48 + long(map)),
              Bytes(colours, colours + map));
    EXPECT_EQ(std::string(file.begin() + 48 + long(map), file.begin() + 52 + long(map)), "BODY");
    const uint32_t body = long_at(file, 52 + map);
    // An odd BODY is followed by one pad byte that its own length leaves out, though the file and
    // the FORM length include it.
    EXPECT_EQ(56 + map + body + (body & 1), file.size());

    const ReadBack back = read_with_ppm_tool("ilbmtoppm", "PIC.LBM");
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_TRUE(back.rgb == shown_rgb(pattern, c.width, c.height));
}
INSTANTIATE_TEST_SUITE_P(Pictures, IlbmSave, testing::ValuesIn(SAVE_CASES));

// One line of 16 pixels: plane 0 reads FF 00 (three packed bytes), the seven others 00 00 (two
// each), so the BODY holds 17 bytes and a pad byte follows.
TEST(IlbmSave, PadsAnOddBodyAndCountsThePadInTheForm)
{
    InScratchDirectory dir("ilbm_odd");
    show_painted_picture(VGA_320, 16, 1, [](uint16_t x, uint16_t) { return uint8_t(x < 8); });
    ASSERT_EQ(save_ilbm("ODD"), 0);
    const Bytes file = file_bytes("ODD.LBM");
    // 824 is 56 + 768, the start of the BODY data, and its length stands four bytes earlier at
    // 820. The FORM length leaves out its own first 8 bytes: 842 - 8 = 834.
    ASSERT_EQ(file.size(), 824 + 17 + 1u);
    EXPECT_EQ(long_at(file, 820), 17u);
    EXPECT_EQ(file.back(), 0);
    EXPECT_EQ(long_at(file, 4), 48 + 768 + 17 + 1u);
}

TEST(IlbmSave, TwoSavesEachCountOnlyTheirOwnBody)
{
    // The same picture is saved twice in one process, so a byte count carried over from the first
    // save would make the files differ.
    InScratchDirectory dir("ilbm_twice");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    ASSERT_EQ(save_ilbm("ONE"), 0);
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256)); // without the first's report
    ASSERT_EQ(save_ilbm("TWO"), 0);
    EXPECT_EQ(file_bytes("ONE.LBM"), file_bytes("TWO.LBM"));
}

TEST(IlbmSave, ADiskFullInTheBodyLeavesNoFileAndWaits)
{
    InScratchDirectory dir("ilbm_full");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    set_key_script("XY");
    {
        // The limit lasts only for this block. At 5000 bytes the 816 bytes up to the end of the
        // colour map still fit, so the write fails in the BODY. The save returns 0 all the same,
        // after taking the X as its key.
        FileSizeLimit limit(5000);
        EXPECT_EQ(save_ilbm("PIC"), 0);
    }
    EXPECT_EQ(console_getch(), 'Y');
    EXPECT_FALSE(file_exists("PIC.LBM"));
}

TEST(IlbmSaveDeathTest, AShortHeaderEndsTheProgramWith255AndNoFile)
{
    // The threadsafe style runs the test again in a new process up to the EXPECT_EXIT, so the flag
    // must be set before it. Painting, limit and save happen in that child; the parent sees the
    // exit code and the directory.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    InScratchDirectory dir("ilbm_header");
    EXPECT_EXIT(
        {
            show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
            FileSizeLimit limit(100); // the colour map goes to the disk at once and is cut
            save_ilbm("PIC");
        },
        testing::ExitedWithCode(255), "");
    EXPECT_FALSE(file_exists("PIC.LBM"));
}
} // namespace
