/*
 * Tests the Pictor / PC Paint writer, first its block packer and then whole files. The packer
 * needs a marker byte chosen from the data beforehand, and the same marker is needed to unpack, so
 * the helpers carry the two together. The save tests paint a picture, script the answer to the
 * layout question and read the file back with a separate reader. They compare header, palette,
 * block sizes, pixels and the unused bits at the end of each line.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "platform/machine.h"
#include "tests/support/layout_readers.h"
#include "tests/support/painted_screen.h"
#include "writers/pc_paint.h"

namespace {

std::vector<uint8_t> packed_block(const std::vector<uint8_t>& data, uint8_t* marker)
{
    *marker = pictor_marker(data.data(), uint16_t(data.size()));
    // The marker is the rarest value, so it occurs at most n / 256 times, 31 times in a block of
    // 8000. Each single one grows from one byte to three, which 2 * 32 spare bytes cover. Data
    // much longer than 8000 bytes would need more room.
    std::vector<uint8_t> packed(data.size() + 2 * 32 + 4);
    packed.resize(pack_pictor_bytes(data.data(), uint16_t(data.size()), *marker, packed.data()));
    return packed;
}

std::vector<uint8_t> all_values_but(uint8_t missing)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < 256; ++i)
        if (i != missing)
            v.push_back(uint8_t(i));
    return v;
}
std::vector<uint8_t> with(std::vector<uint8_t> v, std::initializer_list<uint8_t> tail)
{
    v.insert(v.end(), tail);
    return v;
}

TEST(PictorMarker, IsTheLeastFrequentValueLowestOnATie)
{
    // Every value occurs once, then 5, 0, 1, 2 and 3 a second time. The lowest value still seen
    // once is 4. In the two cases below, a value that does not occur at all wins with a count of
    // zero.
    const std::vector<uint8_t> ones = with(all_values_but(255), {255, 5, 0, 1, 2, 3});
    EXPECT_EQ(pictor_marker(ones.data(), uint16_t(ones.size())), 4);
    const std::vector<uint8_t> no_zero = {1, 2, 3};
    EXPECT_EQ(pictor_marker(no_zero.data(), 3), 0);
    const std::vector<uint8_t> full = with(all_values_but(200), {0});
    EXPECT_EQ(pictor_marker(full.data(), uint16_t(full.size())), 200);
}

TEST(PictorBlock, PacksRunsAndTheMarker)
{
    uint8_t marker = 0;
    {
        SCOPED_TRACE("8000 equal bytes");
        const std::vector<uint8_t> packed = packed_block(std::vector<uint8_t>(8000, 7), &marker);
        EXPECT_EQ(marker, 0);
        // A run is marker, length, value. A length of 0 means that a 16-bit length follows, low
        // byte first: 8000 is 1F40h, stored as 40h 1Fh. Lengths up to 255 fit the short form.
        EXPECT_EQ(packed, (std::vector<uint8_t>{0, 0, 0x40, 0x1F, 7}));
    }
    {
        SCOPED_TRACE("255 and 256 equal bytes");
        EXPECT_EQ(packed_block(std::vector<uint8_t>(255, 7), &marker),
                  (std::vector<uint8_t>{0, 255, 7}));
        EXPECT_EQ(packed_block(std::vector<uint8_t>(256, 7), &marker),
                  (std::vector<uint8_t>{0, 0, 0x00, 0x01, 7}));
    }
    {
        SCOPED_TRACE("two equal bytes stay as they are, three make a run");
        // A run costs three bytes, so a pair would grow while three equal bytes break even. The
        // marker here is 0, the lowest value that does not occur.
        EXPECT_EQ(packed_block({1, 1, 2, 3, 3, 3}, &marker),
                  (std::vector<uint8_t>{1, 1, 2, 0, 3, 3}));
    }
    {
        SCOPED_TRACE("a single marker byte");
        // Values 1 to 255 once each and 0 once: 0 is the marker and stands as 0, 1, 0.
        std::vector<uint8_t> data = all_values_but(0);
        data.push_back(0);
        const std::vector<uint8_t> packed = packed_block(data, &marker);
        EXPECT_EQ(marker, 0);
        // The other 255 values come first and stand for themselves, so the escaped marker starts
        // at offset 255. Written plainly, it would be read as the start of a run.
        EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 255, packed.end()),
                  (std::vector<uint8_t>{0, 1, 0}));
        EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 255), all_values_but(0));
    }
}

TEST(PictorBlock, RandomBlocksUnpackToThemselves)
{
    uint32_t seed = 11;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // Sizes go from 1 to 1 + 99 * 79 = 7822 bytes. The spread steps through 1, 65, 129, 193
        // and 257, from all zeros to the full byte range, where the cast turns 256 into 0.
        std::vector<uint8_t> data(1 + round * 79 % 8000);
        const uint32_t spread = 1 + round % 5 * 64;
        for (uint8_t& b : data) {
            seed = seed * 1103515245 + 12345;
            // The upper half of the seed is used because the low bits of such a generator repeat
            // after a short period.
            b = uint8_t((seed >> 16) % spread);
        }
        uint8_t marker = 0;
        const std::vector<uint8_t> packed = packed_block(data, &marker);
        // At most n / 256 markers cost two extra bytes each, so this holds for any data when the
        // marker really is the rarest value.
        EXPECT_LE(packed.size(), data.size() + 2 * (data.size() / 256) + 2);
        std::vector<uint8_t> back;
        ASSERT_TRUE(unpack_pic_block(packed.data(), packed.size(), marker, back));
        EXPECT_EQ(back, data);
    }
}

struct PicCase {
    const char* name;
    PaintedMode mode;
    uint16_t pic_width, pic_height;
    const char* keys; // the answer to the Pictor question
    // 8 stands for one byte per pixel, 4 for two pixels per byte, and 31h for four planes of one
    // bit per pixel.
    uint8_t plane_byte;
    uint8_t mode_letter;
    // Counts 8000-byte blocks, with each plane starting a new one. 640 by 480 in planes is 80 *
    // 480 = 38400 bytes, so 5 blocks per plane and 20 in all; 501 by 77 in 256 colours is 38577
    // bytes, so 5.
    uint16_t blocks;
    bool zoomed;
};
// The 256-colour cases script no key, as no layout question is expected there. In "xY" the x is no
// valid answer and must be passed over, so the file still has the plane layout.
const PicCase PIC_CASES[] = {
    {"Colours256", {true, 0}, 320, 200, "", 8, 'L', 8, false},
    {"Colours256Narrow", {true, 3}, 501, 77, "", 8, 'L', 5, false},
    {"PictorPlanes350", {false, 0}, 640, 350, "Y", 0x31, 'G', 16, false},
    {"PictorPlanes480", {false, 1}, 640, 480, "Y", 0x31, 'M', 20, false},
    {"PictorPlanesOddWidth", {false, 1}, 301, 170, "xY", 0x31, 'G', 4, false},
    {"PcPaintOddWidth", {false, 1}, 301, 170, "N", 4, 'G', 4, false},
    {"PictorPlanesZoomed", {false, 1}, 203, 90, "Y", 0x31, 'G', 4, true},
};

class PictorSave : public testing::TestWithParam<PicCase> {};

TEST_P(PictorSave, FileFollowsTheLayoutAndHoldsTheScreen)
{
    const PicCase& c = GetParam();
    const PixelPattern pattern = mixed_pattern(c.mode.mode_256 ? 256 : 16);
    InScratchDirectory dir(std::string("pictor_") + c.name);
    show_painted_picture(c.mode, c.pic_width, c.pic_height, pattern, 9, c.zoomed);
    set_key_script(c.keys);
    ASSERT_EQ(save_pictor("PICTURE"), 0);

    PicFile pic;
    std::string error;
    ASSERT_TRUE(read_pic_file(dir.path + "/PICTURE.PIC", pic, error)) << error;
    EXPECT_EQ(pic.width, c.pic_width);
    EXPECT_EQ(pic.height, c.pic_height);
    EXPECT_EQ(pic.x_offset, 0);
    EXPECT_EQ(pic.y_offset, 0);
    EXPECT_EQ(pic.plane_byte, c.plane_byte);
    EXPECT_EQ(pic.palette_flag, 0xFF);
    EXPECT_EQ(pic.mode_letter, c.mode_letter);
    EXPECT_EQ(pic.block_count, c.blocks);
    EXPECT_EQ(pic.blocks.size(), c.blocks);
    if (c.mode.mode_256) {
        EXPECT_EQ(pic.palette_kind, 4);
        ASSERT_EQ(pic.palette_size, 768);
        // The file holds 6-bit components, so the 8-bit palette loses its two low bits: 255
        // becomes 63.
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(pic.palette[i], picture.palette[i] >> 2) << "palette byte " << i;
    } else {
        EXPECT_EQ(pic.palette_kind, 3);
        ASSERT_EQ(pic.palette_size, 16);
        EXPECT_TRUE(std::equal(pic.palette.begin(), pic.palette.end(), picture.ega_palette));
    }
    // Blocks hold 8000 bytes but the last, or the last of each plane.
    const size_t planes = c.plane_byte == 0x31 ? 4 : 1;
    // The division gives the blocks per plane, and the last of each is exempt from the check. With
    // 20 blocks in 4 planes these are 4, 9, 14 and 19; with one block per plane none is checked.
    for (size_t i = 0; i < pic.blocks.size(); ++i)
        if ((i + 1) % (pic.blocks.size() / planes) != 0) {
            EXPECT_EQ(pic.blocks[i].unpacked, 8000) << "block " << i;
        }

    const size_t line_bytes = c.plane_byte == 8   ? c.pic_width
                              : c.plane_byte == 4 ? (c.pic_width + 1) / 2
                                                  : (c.pic_width + 7) / 8;
    ASSERT_EQ(pic.data.size(), planes * line_bytes * c.pic_height);
    const std::vector<uint8_t> pixels = pic_pixels(pic);
    int wrong = 0;
    for (uint16_t y = 0; y < c.pic_height; ++y)
        for (uint16_t x = 0; x < c.pic_width; ++x) {
            const uint8_t want = pattern(x, y);
            const uint8_t got = pixels[size_t(y) * c.pic_width + x];
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got) << " for "
                              << int(want);
        }
    EXPECT_EQ(wrong, 0);
    // The bits and nibbles past the width are 0.
    for (size_t line = 0; line < planes * c.pic_height && c.plane_byte != 8; ++line) {
        const uint8_t last = pic.data[line * line_bytes + line_bytes - 1];
        // Masks the positions past the last pixel. A width of 301 in planes leaves 5 pixels in the
        // last byte, so FFh >> 5 = 07h; at two pixels per byte it leaves the low nibble. A width
        // divisible by 8 shifts by 8, and the mask is 0.
        const uint8_t unused = c.plane_byte == 4
                                   ? (c.pic_width % 2 ? 0x0F : 0)
                                   : uint8_t(0xFF >> (c.pic_width % 8 ? c.pic_width % 8 : 8));
        ASSERT_EQ(last & unused, 0) << "stored line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictorSave, testing::ValuesIn(PIC_CASES),
                         [](const testing::TestParamInfo<PicCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PictorModeLetter, IsGWithoutA640By480Mode)
{
    InScratchDirectory dir("pictor_letter");
    show_painted_picture({false, 0}, 640, 350, mixed_pattern(16));
    // Both values change after the painting, so they affect only the save. The height alone would
    // call for the letter M, as in PictorPlanes480, but with the mode's width at 0 the writer must
    // fall back to G.
    picture.pic_height = 480;
    mode_structures.ega_modes[1].width = 0;
    set_key_script("Y");
    ASSERT_EQ(save_pictor("PICTURE"), 0);
    PicFile pic;
    std::string error;
    ASSERT_TRUE(read_pic_file(dir.path + "/PICTURE.PIC", pic, error)) << error;
    EXPECT_EQ(pic.mode_letter, 'G');
}

} // namespace
