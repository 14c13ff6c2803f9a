#include "loader/lzw_decode.h"

#include <gtest/gtest.h>

#include "tests/loader/loader_fixture.h"

namespace {

// One image of `width` x `height` at the picture's corner, its data given as codes; the
// picture is 320 x 200 in mode 13h, whose screen starts cleared to 0.
struct CodeCase {
    const char* name;
    uint8_t code_size;
    uint16_t width, height;
    std::vector<uint16_t> codes;
    int16_t result;
    std::vector<uint8_t> rows; // the image's rows and one row below it
};

const CodeCase CODE_CASES[] = {
    {"first_code_not_clear", 2, 3, 1, {1, 2, 3, 5}, 3, {1, 2, 3, 0, 0, 0}},
    {"code_equal_to_next_free", 2, 3, 1, {4, 1, 6, 5}, 3, {1, 1, 1, 0, 0, 0}},
    {"clear_inside_the_data",
     2,
     6,
     1,
     {4, 1, 6, 4, 2, 6, 5},
     6,
     {1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0}},
    {"clear_then_end", 2, 2, 1, {4, 5}, int16_t(0x8005), {0, 0, 0, 0}},
    {"code_past_next_free", 2, 1, 2, {4, 1, 7}, int16_t(0x8007), {1, 0, 0}},
    {"end_inside_a_row", 2, 3, 2, {4, 1, 2, 3, 0, 5}, 3, {1, 2, 3, 0, 2, 3, 0, 0, 0}},
    // Codes that fill their last byte exactly, so no padding bits pose as a code.
    {"zero_count_without_end", 2, 3, 2, {4, 1, 2, 3, 0}, 3, {1, 2, 3, 0, 0, 0, 0, 0, 0}},
    {"end_as_the_first_code", 2, 2, 1, {5}, int16_t(0x8005), {0, 0, 0, 0}},
    {"more_rows_than_the_height", 2, 2, 1, {4, 1, 2, 3, 3, 1, 1, 5}, 2, {1, 2, 0, 0}},
    {"nine_bit_roots_beyond_the_colours", 9, 3, 1, {512, 300, 5, 256, 513}, 3, {0, 5, 0, 0, 0, 0}},
};

class DecodesCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(DecodesCodes, ToTheRowsTheyName)
{
    const CodeCase& c = GetParam();
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    GifFile gif;
    gif.width = 320;
    gif.height = 200;
    gif.global_table = grey_table(c.code_size == 9 ? 256 : 1 << c.code_size);
    GifImage image;
    image.width = c.width;
    image.height = c.height;
    image.code_size = c.code_size;
    image.codes = c.codes;
    gif.images.push_back(image);
    ASSERT_EQ(show(save_fixture("codes", "CODES.GIF", gif)), c.result);
    EXPECT_EQ(crop(screen_indexes(320, c.height + 1), 320, c.width, c.height + 1), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodesCodes, testing::ValuesIn(CODE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that ends inside the image's data ends the image with what was decoded, the row
// begun included; a sub-block count that runs past the end is read as far as the file goes.
TEST(EndOfFile, InsideTheDataEndsTheImageNormally)
{
    struct Case {
        const char* name;
        Bytes data;
        std::vector<uint8_t> rows;
    };
    // Codes 4, 1, 2, 3, 0 packed at 3, 3, 3, 3 and 4 bits.
    const Bytes codes = pack_codes({4, 1, 2, 3, 0}, 2);
    const Case cases[] = {
        {"after_the_codes", {uint8_t(codes.size()), codes[0], codes[1]}, {1, 2, 3, 0, 2, 3}},
        {"count_past_the_end", {200, codes[0], codes[1]}, {1, 2, 3, 0, 2, 3}},
        {"before_any_count", {}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot_in_mode(CHIP_TSENG, VGA_320x200);
        GifFile gif;
        gif.width = 320;
        gif.height = 200;
        gif.global_table = grey_table(4);
        GifImage image;
        image.width = 3;
        image.height = 2;
        image.use_data = true;
        image.data = c.data;
        gif.images.push_back(image);
        gif.trailer = false;
        ASSERT_EQ(show(save_fixture("eof", "EOF.GIF", gif)), 3);
        EXPECT_EQ(crop(screen_indexes(320, 2), 320, 3, 2), c.rows);
    }
}

// Interlaced images of 1 to 4 rows put their data rows, in stream order, where the passes say.
TEST(Interlace, ShortImagesFollowThePasses)
{
    const std::vector<uint8_t> placed[] = {{1}, {1, 2}, {1, 3, 2}, {1, 3, 2, 4}};
    for (int height = 1; height <= 4; ++height) {
        SCOPED_TRACE(height);
        boot_in_mode(CHIP_TSENG, VGA_320x200);
        GifFile gif;
        gif.width = 320;
        gif.height = 200;
        gif.global_table = grey_table(8);
        GifImage image;
        image.width = 1;
        image.height = uint16_t(height);
        image.interlaced = true;
        image.codes = {8};
        for (int row = 1; row <= height; ++row)
            image.codes.push_back(uint16_t(row));
        image.codes.push_back(9);
        gif.images.push_back(image);
        ASSERT_EQ(show(save_fixture("interlace", "SHORT.GIF", gif)), 1);
        EXPECT_EQ(crop(screen_indexes(320, height), 320, 1, height), placed[height - 1]);
    }
}

// Long streams: the code width grows to 12 bits, and a table that fills up is either
// started again or used as it stands until the end.
TEST(LongStreams, DecodeToTheirPixels)
{
    for (bool clear_when_full : {true, false}) {
        for (uint8_t code_size : {uint8_t(2), uint8_t(5), uint8_t(8)}) {
            SCOPED_TRACE(std::to_string(code_size) + (clear_when_full ? " clears" : " full"));
            boot_in_mode(CHIP_TSENG, VGA_320x200);
            int colours = 1 << code_size;
            Bytes pixels = pattern_pixels(320, 200, colours, code_size);
            GifFile gif = one_image(320, 200, colours, pixels);
            gif.images[0].clear_when_full = clear_when_full;
            gif.images[0].sub_block_size = clear_when_full ? 255 : 7;
            std::vector<uint16_t> codes = lzw_codes(pixels, code_size, clear_when_full);
            ASSERT_GT(codes.size(), 4096u);
            std::string host = save_fixture("long", "LONG.GIF", gif);
            ASSERT_EQ(show(host), 320);
            EXPECT_EQ(screen_indexes(320, 200), pixels);
            OraclePicture oracle = pillow_indexes(host);
            ASSERT_TRUE(oracle.ok);
            EXPECT_EQ(oracle.indexes, pixels);
        }
    }
}

// 16-colour rows that start and end inside a byte, hold one to sixteen colours per byte and
// are narrower than a byte: every pixel lands on its own bit, the neighbours stay as they were.
TEST(PlanarRows, PutEachPixelOnItsBit)
{
    struct Case {
        uint16_t left, width;
        int colours;
    };
    const Case cases[] = {{0, 64, 16}, {3, 29, 16}, {13, 1, 16}, {5, 7, 2},
                          {8, 8, 16},  {1, 40, 1},  {7, 17, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "+" + std::to_string(c.width));
        boot_in_mode(CHIP_TSENG, EGA_640x480);
        const int height = 3;
        GifFile gif;
        gif.width = 640;
        gif.height = 480;
        gif.global_table = grey_table(16);
        GifImage image;
        image.left = c.left;
        image.width = c.width;
        image.height = height;
        image.pixels = pattern_pixels(c.width, height, c.colours, c.left + c.width);
        for (uint8_t& p : image.pixels)
            p = uint8_t(p + 16 - c.colours); // the upper colours, so that none is 0
        gif.images.push_back(image);
        ASSERT_EQ(show(save_fixture("planar", "PLANAR.GIF", gif)), c.width);
        std::vector<uint8_t> expected(size_t(640) * (height + 1), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
                expected[size_t(y) * 640 + c.left + x] = image.pixels[size_t(y) * c.width + x];
        EXPECT_EQ(screen_indexes(640, height + 1), expected);
    }
}

TEST(WideImages, DecodeCorrectlyAndShowTheirVisiblePart)
{
    boot_in_mode(CHIP_TSENG, VGA_800x600);
    // Wider than the 1116-pixel line buffer; each row must start where its data starts.
    Bytes pixels = pattern_pixels(1500, 6, 256, 3);
    std::string host = save_fixture("wide", "WIDE.GIF", one_image(1500, 6, 256, pixels));
    ASSERT_EQ(show(host), 800);
    std::vector<uint8_t> expected = crop(pixels, 1500, 800, 6);
    expected.resize(800 * 7, 0);
    EXPECT_EQ(screen_indexes(800, 7), expected);
}

} // namespace
