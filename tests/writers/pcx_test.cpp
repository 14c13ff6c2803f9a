/*
 * Tests the PCX writer: the line packer on small inputs, then whole saves. Saved files are checked
 * byte by byte in the header and trailing palette, then decoded by up to three independent
 * programs and compared with the painted pattern. The remaining tests make a save fail, either on
 * a full disk or for want of memory, and check the return value, the screen or the keys taken, and
 * that no file stays behind.
 */
#include "writers/pcx.h"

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

struct PackCase {
    const char* what;
    Bytes line;
    // The length of line must be bytes_per_plane * planes, with the planes one after another.
    uint16_t bytes_per_plane, planes;
    Bytes packed;
};
// A count byte is C0h plus a length up to 63, so 100 equal bytes become FFh (63) and E5h (37). A
// single byte below C0h is stored as it is; from C0h up it would be read as a count, so it needs
// C1h before it. That doubles such bytes, the worst case. A run never crosses into the next plane,
// even when the value goes on.
const PackCase PACK_CASES[] = {
    {"a run of 100 is 63 and 37", repeat(100, 0x33), 100, 1, {0xFF, 0x33, 0xE5, 0x33}},
    {"a run of 63 is one run", repeat(63, 0x10), 63, 1, {0xFF, 0x10}},
    {"a 64th byte below C0h stands alone", repeat(64, 0x10), 64, 1, {0xFF, 0x10, 0x10}},
    {"a 64th byte from C0h up is counted", repeat(64, 0xC8), 64, 1, {0xFF, 0xC8, 0xC1, 0xC8}},
    {"a lone C5h is counted", {0xC5}, 1, 1, {0xC1, 0xC5}},
    {"a lone BFh stands alone", {0xBF}, 1, 1, {0xBF}},
    {"a lone C0h is counted", {0x01, 0xC0, 0x02}, 3, 1, {0x01, 0xC1, 0xC0, 0x02}},
    {"runs stop at the end of a plane", {7, 7, 7, 7, 7, 7}, 3, 2, {0xC3, 7, 0xC3, 7}},
    {"mixed", {1, 2, 2, 0xC0, 0xC0, 0xC0, 9}, 7, 1, {1, 0xC2, 2, 0xC3, 0xC0, 9}},
    {"every byte doubled at worst",
     {0xC0, 0xC1, 0xC2, 0xC3},
     2,
     2,
     {0xC1, 0xC0, 0xC1, 0xC1, 0xC1, 0xC2, 0xC1, 0xC3}},
};
class PackPcxLine : public testing::TestWithParam<PackCase> {};

TEST_P(PackPcxLine, PacksEachPlaneApart)
{
    const PackCase& c = GetParam();
    // Two bytes for each input byte is the most the packer can produce.
    Bytes packed(2 * c.line.size() + 1, 0xEE);
    const uint16_t count = pack_pcx_line(c.line.data(), packed.data(), c.bytes_per_plane, c.planes);
    packed.resize(count);
    EXPECT_EQ(packed, c.packed);
}
INSTANTIATE_TEST_SUITE_P(Cases, PackPcxLine, testing::ValuesIn(PACK_CASES));

class PcxSave : public testing::TestWithParam<SaveCase> {};

TEST_P(PcxSave, WritesAFileThatReadersShowAsTheScreen)
{
    const SaveCase& c = GetParam();
    InScratchDirectory dir("pcx_save");
    const PixelPattern pattern = mixed_pattern(c.mode.mode_256 ? 256 : 16);
    show_painted_picture(c.mode, c.width, c.height, pattern);
    set_key_script("X");
    ASSERT_EQ(save_pcx("PIC"), 0);
    EXPECT_EQ(console_getch(), 'X'); // a successful save does not wait

    const Bytes file = file_bytes("PIC.PCX");
    ASSERT_GT(file.size(), size_t(PCX_HEADER_SIZE));
    const uint16_t planes = c.mode.mode_256 ? 1 : 4;
    // One bit per pixel rounds up to whole bytes, so a width of 301 takes 38 bytes in each plane.
    const uint16_t bytes_per_plane = c.mode.mode_256 ? c.width : uint16_t((c.width + 7) / 8);
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], c.mode.mode_256 ? 8 : 1);
    // The header gives the last column and row, counted from 0, while the next two words hold the
    // full size.
    EXPECT_EQ(file[8] | file[9] << 8, c.width - 1);
    EXPECT_EQ(file[10] | file[11] << 8, c.height - 1);
    EXPECT_EQ(file[12] | file[13] << 8, c.width);
    EXPECT_EQ(file[14] | file[15] << 8, c.height);
    EXPECT_EQ(file[65], planes);
    EXPECT_EQ(file[66] | file[67] << 8, bytes_per_plane);
    uint8_t ega_colours[48];
    ega_to_rgb(ega_colours);
    // The 16-colour map in the header holds the EGA colours in 256-colour files too; their real
    // palette is at the end of the file.
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 64), Bytes(ega_colours, ega_colours + 48));
    if (c.mode.mode_256) {
        ASSERT_GT(file.size(), size_t(PCX_HEADER_SIZE + 769));
        // The trailer is a 0Ch byte and then 768 palette bytes, found by counting back from the
        // end because the packed data has no fixed length.
        EXPECT_EQ(file[file.size() - 769], 0x0C);
        EXPECT_EQ(Bytes(file.end() - 768, file.end()),
                  Bytes(picture.palette, picture.palette + PALETTE_BYTES));
    }

    const Bytes expected = shown_rgb(pattern, c.width, c.height);
    // The order must match names below, which labels a failure with its program.
    const ReadBack readers[] = {read_with_ppm_tool("pcxtoppm", "PIC.PCX"),
                                read_with_ppm_tool("convert", "PIC.PCX", "-depth 8 ppm:-"),
                                read_with_pillow("PIC.PCX")};
    const char* names[] = {"pcxtoppm", "ImageMagick", "Pillow"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(readers[i].ok);
        EXPECT_EQ(readers[i].width, c.width);
        EXPECT_EQ(readers[i].height, c.height);
        EXPECT_TRUE(readers[i].rgb == expected);
    }
}
INSTANTIATE_TEST_SUITE_P(Pictures, PcxSave, testing::ValuesIn(SAVE_CASES));

// Under x2 zoom the saved picture keeps its own size: each of its pixels is read once.
TEST(PcxSave, UnderZoomHoldsThePictureAtItsOwnSize)
{
    const SaveCase cases[] = {{"256 colours", VGA_320, 150, 90}, {"16 colours", EGA_640, 300, 100}};
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each case starts in a new scratch directory and cannot read
        // the other's PIC.PCX.
        InScratchDirectory dir("pcx_zoom");
        const PixelPattern pattern = mixed_pattern(c.mode.mode_256 ? 256 : 16);
        show_painted_picture(c.mode, c.width, c.height, pattern, 9, true);
        ASSERT_EQ(save_pcx("PIC"), 0);
        const ReadBack back = read_with_ppm_tool("pcxtoppm", "PIC.PCX");
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_TRUE(back.rgb == shown_rgb(pattern, c.width, c.height));
    }
}

TEST(PcxSave, ADiskFullInTheDataLeavesNoFileAndWaits)
{
    InScratchDirectory dir("pcx_full");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    set_key_script("XY");
    {
        // The limit must be gone before the checks below, so it has its own block. X is the key
        // taken after the error message, and Y has to remain.
        FileSizeLimit limit(5000);
        EXPECT_EQ(save_pcx("PIC"), 0);
    }
    EXPECT_EQ(console_getch(), 'Y');
    EXPECT_FALSE(file_exists("PIC.PCX"));
}

TEST(PcxSave, WithoutItsWorkBufferDrawsNothing)
{
    InScratchDirectory dir("pcx_memory");
    show_painted_picture(VGA_320, 320, 200, mixed_pattern(256));
    const Bytes before = screen_indexes(320, 200);
    // Takes all but 100 bytes of the largest free block, so the work buffer cannot be had. This
    // failure is returned as ERR_MEMORY, unlike a full disk, which gives 0, and the screen must be
    // the same as before the call.
    ASSERT_NE(near_malloc(near_largest_free() - 100), nullptr);
    EXPECT_EQ(save_pcx("PIC"), ERR_MEMORY);
    EXPECT_EQ(screen_indexes(320, 200), before);
    EXPECT_FALSE(file_exists("PIC.PCX"));
}
} // namespace
