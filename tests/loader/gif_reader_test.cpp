#include "loader/gif_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/loader/loader_fixture.h"

namespace {

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// open_gif on its own, with the file named as show_picture names it.
int16_t open_only(const std::string& host, uint16_t info = 0)
{
    snprintf(picture.current_path, sizeof picture.current_path, "%s", dos_path(host).c_str());
    return open_gif(info);
}

TEST(GetByte, MarksTheLastByteAndNeverReadsPastIt)
{
    boot_machine(CHIP_TSENG);
    GifFile gif;
    gif.trailer = false;
    gif.between = {{0x3B}}; // one byte after the header
    std::string host = save_fixture("reader", "BYTE.GIF", gif);
    ASSERT_EQ(open_only(host), 0);
    EXPECT_FALSE(input_exhausted);
    EXPECT_EQ(get_byte(), 0x3B | END_OF_FILE_MARK);
    EXPECT_TRUE(input_exhausted);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get_byte(), END_OF_FILE_MARK);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(get_bytes(bytes, 4), 0);
    EXPECT_EQ(next_image(), 0);
    close_gif();
}

// How many colours a picture has, and where its palette comes from.
struct ColourCase {
    const char* name;
    int global_entries; // 0: no global table
    int size_bits;      // header bits 0-2
    int local_entries;  // the image's table; 0: none
    uint16_t color_count;
    uint16_t palette_source;
};

const ColourCase COLOUR_CASES[] = {
    {"global_sixteen", 16, 3, 0, 16, 1},
    {"global_two", 2, 0, 0, 2, 0},
    {"local_only_with_zero_size_bits", 0, 0, 16, 16, 2},
    {"local_only_with_size_bits_seven", 0, 7, 4, 4, 2},
    {"two_entry_local_after_global", 256, 7, 2, 256, 1},
    {"no_table_anywhere", 0, 2, 0, 8, 0},
};

class ColourCount : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourCount, ComesFromTheFirstTableMet)
{
    const ColourCase& c = GetParam();
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    GifFile gif;
    gif.width = 8;
    gif.height = 8;
    gif.global_table = c.global_entries ? spread_table(c.global_entries) : Bytes{};
    gif.global_size_bits = c.size_bits;
    GifImage image;
    image.width = 8;
    image.height = 8;
    image.local_table = c.local_entries ? spread_table(c.local_entries) : Bytes{};
    image.code_size = 2;
    image.pixels = pattern_pixels(8, 8, 2, 1);
    gif.images.push_back(image);
    std::string host = save_fixture("colours", "COLOURS.GIF", gif);
    ASSERT_EQ(show(host), 8);
    EXPECT_EQ(picture.color_count, c.color_count);
    EXPECT_EQ(picture.palette_source, c.palette_source);
    if (c.local_entries) {
        EXPECT_EQ(
            0, memcmp(picture.local_palette, image.local_table.data(), image.local_table.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, ColourCount, testing::ValuesIn(COLOUR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenGif, InfoReturnsTheMappingsCount)
{
    boot_in_mode(CHIP_TSENG, EGA_640x480);
    // 32 colours that quantise to 3 distinct EGA colours.
    Bytes table;
    for (int i = 0; i < 32; ++i) {
        uint8_t level = uint8_t(i % 3 * 100);
        table.insert(table.end(), {level, level, level});
    }
    GifFile gif = one_image(8, 8, 32, pattern_pixels(8, 8, 32, 1));
    gif.global_table = table;
    EXPECT_EQ(show(save_fixture("info", "INFO.GIF", gif), SHOW_INFO), 3);
    EXPECT_EQ(picture.color_count, 32);
}

// Blocks between images: extensions of every kind, stray bytes, and a missing trailer.
TEST(NextImage, PassesOverExtensionsAndStrayBytes)
{
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    GifFile gif;
    gif.width = 64;
    gif.height = 32;
    gif.global_table = grey_table(16);
    for (int i = 0; i < 2; ++i) {
        GifImage image;
        image.left = uint16_t(i * 32);
        image.width = 32;
        image.height = 32;
        image.pixels = pattern_pixels(32, 32, 16, i);
        gif.images.push_back(image);
    }
    // Sub-blocks full of separators and trailers, which must not be taken for blocks.
    Bytes tricky = {0x2C, 0x3B, 0x21, 0x2C, 0x00, 0x2C};
    gif.between = {extension_block(0xF9, {{1, 2, 3, 4}}),
                   Bytes{0x00, 0x55, 0xFF} + extension_block(0xFE, {tricky, tricky, {0x3B}}),
                   extension_block(0x01, {tricky})};
    gif.trailer = false;
    std::string host = save_fixture("blocks", "BLOCKS.GIF", gif);
    ASSERT_EQ(show(host), 32);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 32; ++y)
        for (int i = 0; i < 2; ++i)
            expected.insert(expected.end(), gif.images[i].pixels.begin() + y * 32,
                            gif.images[i].pixels.begin() + (y + 1) * 32);
    EXPECT_EQ(screen_indexes(64, 32), expected);
}

// The rest of an image's data after its end code, up to the zero count, belongs to the image.
TEST(NextImage, DoesNotParseTheDataAfterAnEndCode)
{
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    GifFile gif;
    gif.width = 320;
    gif.height = 200;
    gif.global_table = grey_table(4);
    GifImage image;
    image.width = 2;
    image.height = 1;
    Bytes codes = pack_codes({4, 1, 2, 5}, 2);
    // An image descriptor of 16 x 16 and data hidden after the end code.
    Bytes hidden = {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 2, 2, 0x4C, 0x01, 0x00};
    Bytes data = codes + hidden;
    image.use_data = true;
    image.data = Bytes{uint8_t(data.size())} + data + Bytes{3, 0x2C, 0x3B, 0x21, 0};
    gif.images.push_back(image);
    ASSERT_EQ(show(save_fixture("after_end", "AFTER.GIF", gif)), 2);
    EXPECT_EQ(crop(screen_indexes(320, 2), 320, 16, 2),
              std::vector<uint8_t>({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Images placed partly or wholly off the screen, and images of zero or huge size.
struct PlacementCase {
    const char* name;
    uint16_t left, top, width, height;
    int drawn_columns; // of the image's first row, from its left edge
};

const PlacementCase PLACEMENT_CASES[] = {
    {"inside", 10, 10, 50, 5, 50},
    {"cut_at_the_right_edge", 300, 0, 50, 5, 20},
    {"wholly_right_of_the_screen", 400, 0, 50, 5, 0},
    {"below_the_picture", 0, 60000, 50, 5, 0},
    {"zero_width", 0, 0, 0, 5, 0},
    {"zero_height", 0, 0, 50, 0, 0},
    {"huge", 0, 0, 65535, 65535, 320},
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, DrawsOnlyWhatLiesOnTheScreen)
{
    const PlacementCase& c = GetParam();
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    GifFile gif;
    gif.width = 320;
    gif.height = 200;
    gif.global_table = grey_table(4);
    GifImage image;
    image.left = c.left;
    image.top = c.top;
    image.width = c.width;
    image.height = c.height;
    // A run of colour 3 long enough for the images that draw; the huge one gets what it gets.
    image.pixels = Bytes(size_t(std::max<int>(c.width, 1)) * 5, 3);
    image.use_codes = true;
    image.codes = lzw_codes(image.pixels, 2, true);
    gif.images.push_back(image);
    // A second image after it shows that its data was consumed whole.
    GifImage marker;
    marker.left = 0;
    marker.top = 199;
    marker.width = 1;
    marker.height = 1;
    marker.pixels = {2};
    gif.images.push_back(marker);
    ASSERT_EQ(show(save_fixture("placement", "PLACE.GIF", gif)), 1);
    std::vector<uint8_t> screen = screen_indexes(320, 200);
    EXPECT_EQ(screen[199 * 320], 2);
    int first_row = c.top < 200 ? c.top : 0;
    for (int x = 0; x < 320; ++x) {
        bool drawn = x >= c.left && x < c.left + c.drawn_columns;
        ASSERT_EQ(screen[size_t(first_row) * 320 + size_t(x)], drawn ? 3 : 0) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Placement, testing::ValuesIn(PLACEMENT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Bad minimum code sizes stop the image with a status that has bit 15 set.
TEST(DecodeImages, BadCodeSizesAreReported)
{
    for (uint8_t size : {uint8_t(1), uint8_t(10), uint8_t(255)}) {
        SCOPED_TRACE(int(size));
        boot_in_mode(CHIP_TSENG, VGA_320x200);
        GifFile gif = one_image(4, 4, 4, pattern_pixels(4, 4, 4, 1));
        gif.images[0].code_size = size;
        gif.images[0].use_data = true;
        gif.images[0].data = {2, 0x4C, 0x01, 0};
        int16_t result = show(save_fixture("code_size", "SIZE.GIF", gif));
        EXPECT_EQ(result, int16_t(0x9000 | size));
    }
}

} // namespace
