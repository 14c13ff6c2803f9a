// The program's decoder against the plain one of tests/support/reference_lzw.h: every stream of
// the table, shown in each kind of output, must leave the reference's rows and result.
#include <gtest/gtest.h>

#include "tests/loader/loader_fixture.h"
#include "tests/support/decoder_check.h"
#include "tests/support/reference_lzw.h"

namespace {

struct StreamCase {
    std::string name;
    DecodeInput input;
    Bytes pixels; // what the data was encoded from, when it was; the reference must give it back
};

Bytes codes_data(const std::vector<uint16_t>& codes, uint8_t code_size, bool zero_count = true)
{
    return sub_blocks(pack_codes(codes, code_size), 255, zero_count);
}

StreamCase from_codes(std::string name, uint16_t width, uint16_t height, uint8_t code_size,
                      const std::vector<uint16_t>& codes, bool zero_count = true)
{
    return {std::move(name),
            {width, height, false, code_size, codes_data(codes, code_size, zero_count)},
            {}};
}

StreamCase from_pixels(std::string name, uint16_t width, uint16_t height, uint8_t code_size,
                       Bytes pixels, bool clear_when_full, bool interlaced = false)
{
    Bytes stored = pixels;
    if (interlaced) {
        stored.clear();
        for (int y : interlace_order(height))
            stored.insert(stored.end(), pixels.begin() + long(y) * width,
                          pixels.begin() + long(y + 1) * width);
    }
    Bytes data =
        sub_blocks(pack_codes(lzw_codes(stored, code_size, clear_when_full), code_size), 255, true);
    data.push_back(0x3B);
    return {std::move(name), {width, height, interlaced, code_size, data}, stored};
}

Bytes bands(int width, int height, int band_width)
{
    Bytes pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i % size_t(width)) / size_t(band_width) * 37);
    return pixels;
}

Bytes noise(int width, int height, uint32_t seed, int colours = 256)
{
    Bytes pixels(size_t(width) * size_t(height));
    for (uint8_t& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t((seed >> 23) % uint32_t(colours));
    }
    return pixels;
}

// Runs of one to twelve pixels in 16 colours, so that the strings of a 16-colour picture are
// of every length around the eight bytes it writes at once.
Bytes short_runs(int width, int height, uint32_t seed)
{
    Bytes pixels(size_t(width) * size_t(height));
    size_t i = 0;
    while (i < pixels.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t run = 1 + (seed >> 16) % 12;
        for (size_t k = 0; k < run && i < pixels.size(); ++k)
            pixels[i++] = uint8_t(seed >> 28);
    }
    return pixels;
}

std::vector<StreamCase> stream_cases()
{
    std::vector<StreamCase> cases = {
        from_codes("kwkwk_after_a_root", 5, 1, 2, {4, 1, 6, 6, 5}),
        from_codes("kwkwk_twice_in_a_row", 9, 1, 2, {4, 2, 6, 7, 5}),
        from_codes("first_code_past_the_roots", 3, 1, 2, {4, 6, 5}),
        from_codes("end_code_after_clear", 3, 1, 2, {4, 5}),
        from_codes("code_past_next_free", 3, 2, 2, {4, 1, 2, 7}),
        from_codes("bad_code_inside_the_second_row", 3, 3, 2, {4, 1, 2, 3, 1, 9, 5}),
        from_codes("end_code_inside_the_second_row", 3, 2, 2, {4, 1, 2, 3, 6, 5}),
        from_codes("zero_count_inside_a_row", 3, 2, 2, {4, 1, 2, 3, 1}),
        from_codes("clear_codes_in_a_row", 4, 1, 2, {4, 4, 4, 3, 4, 2, 6, 5}),
        from_codes("nine_bit_roots", 4, 1, 9, {512, 300, 5, 256, 7, 513}),
        from_codes("file_cut_inside_a_row", 3, 2, 2, {4, 1, 2, 3, 1, 2}, false),
        {"code_size_one", {3, 1, false, 1, {1, 0x44, 0}}, {}},
        {"code_size_ten", {3, 1, false, 10, {1, 0x44, 0}}, {}},
        {"no_data_at_all", {3, 1, false, 2, {}}, {}},
        from_pixels("photo_grows_to_12_bits_and_clears", 320, 200, 8,
                    pattern_pixels(320, 200, 256, 8), true),
        from_pixels("photo_keeps_a_full_table", 320, 200, 8, pattern_pixels(320, 200, 256, 8),
                    false),
        from_pixels("noise_keeps_a_full_table", 300, 120, 8, noise(300, 120, 7), false),
        from_pixels("four_colours_keep_a_full_table", 200, 150, 2, pattern_pixels(200, 150, 4, 2),
                    false),
        from_pixels("vertical_bands", 333, 90, 8, bands(333, 90, 41), true),
        from_pixels("sixteen_colour_noise_keeps_a_full_table", 300, 120, 4, noise(300, 120, 9, 16),
                    false),
        from_pixels("sixteen_colour_runs_grow_to_12_bits_and_clear", 321, 203, 4,
                    short_runs(321, 203, 11), true),
        from_pixels("sixteen_colour_runs_keep_a_full_table", 320, 200, 4, short_runs(320, 200, 5),
                    false),
        from_pixels("one_colour_strings_of_thousands", 700, 520, 2, Bytes(size_t(700) * 520, 3),
                    false),
        from_pixels("interlaced", 97, 61, 4, pattern_pixels(97, 61, 16, 4), true, true),
        from_pixels("taller_than_the_screen", 50, 700, 4, pattern_pixels(50, 700, 16, 5), true),
        from_pixels("wider_than_a_written_row", 5000, 3, 8, bands(5000, 3, 7), true),
        from_pixels("one_pixel", 1, 1, 2, Bytes{2}, true),
        // Past half a megabyte of output the strings' earlier places slide away: with the table
        // kept full from the start, every long string is spelled from its chain once after each
        // slide, and copied from its new place after that.
        from_pixels("sixteen_colour_runs_keep_a_full_table_past_slides", 1100, 1000, 4,
                    short_runs(1100, 1000, 3), false),
        from_pixels("bands_keep_a_full_table_past_slides", 1200, 900, 8, bands(1200, 900, 29),
                    false),
        from_pixels("noise_clears_past_slides", 1000, 700, 8, noise(1000, 700, 5), true),
        // The strings of two roots that noise's first codes define, spelled after the slides.
        from_pixels("noise_keeps_a_full_table_past_slides", 1000, 700, 8, noise(1000, 700, 13),
                    false),
        // Rows of 65535 pixels: each slide keeps two of them.
        from_pixels("widest_rows_past_slides", 65535, 12, 4, short_runs(65535, 12, 8), true),
        from_codes("image_of_no_width", 0, 1, 2, {4, 1, 2, 6, 3, 5}),
    };
    // The same picture cut at a sub-block, and cut inside one.
    StreamCase cut = from_pixels("photo_cut_at_a_sub_block", 320, 200, 8,
                                 pattern_pixels(320, 200, 256, 9), true);
    cut.input.data.resize(256 * 40);
    cut.pixels.clear();
    cases.push_back(cut);
    cut.name = "photo_cut_inside_a_sub_block";
    cut.input.data.resize(256 * 40 - 100);
    cases.push_back(cut);
    // Cut after the window has slid: the row left unfinished ends in the last row's pixels.
    StreamCase late_cut = from_pixels("runs_cut_after_slides", 1000, 800, 4,
                                      short_runs(1000, 800, 21), false);
    late_cut.input.data.resize(late_cut.input.data.size() * 3 / 4 + 77);
    late_cut.pixels.clear();
    cases.push_back(late_cut);
    return cases;
}

const std::vector<StreamCase>& all_cases()
{
    static const std::vector<StreamCase> cases = stream_cases();
    return cases;
}

// The plain decoder gives back what the test encoder encoded.
TEST(ReferenceDecoder, GivesBackTheEncodedPixels)
{
    for (const StreamCase& c : all_cases()) {
        if (c.pixels.empty())
            continue;
        SCOPED_TRACE(c.name);
        Bytes data(1, c.input.code_size);
        data.insert(data.end(), c.input.data.begin(), c.input.data.end());
        ReferenceImage image = reference_lzw_decode(data, c.input.width, 7);
        EXPECT_EQ(image.result, 7);
        Bytes joined;
        for (const Bytes& row : image.rows)
            joined.insert(joined.end(), row.begin(), row.end());
        EXPECT_EQ(joined, c.pixels);
    }
}

struct Output {
    const char* name;
    ModeChoice mode;
    bool through_memory;
};

const Output OUTPUTS[] = {
    {"vga_320x200", VGA_320x200, false},
    {"vga_640x480_banks", VGA_640x480, false},
    {"ega_640x480_planes", EGA_640x480, false},
    {"far_memory", VGA_320x200, true},
};

class LikeTheReference : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(LikeTheReference, RowsAndResult)
{
    const StreamCase& c = all_cases()[std::get<0>(GetParam())];
    const Output& output = OUTPUTS[std::get<1>(GetParam())];
    boot_in_mode(CHIP_TSENG, output.mode);
    std::string host = scratch_directory("reference") + "/STREAM.GIF";
    EXPECT_EQ(compare_with_reference(c.input, host, output.through_memory), "");
}

INSTANTIATE_TEST_SUITE_P(Streams, LikeTheReference,
                         testing::Combine(testing::Range(size_t(0), all_cases().size()),
                                          testing::Range(size_t(0),
                                                         sizeof OUTPUTS / sizeof OUTPUTS[0])),
                         [](const auto& info) {
                             return all_cases()[std::get<0>(info.param)].name + "_in_" +
                                    OUTPUTS[std::get<1>(info.param)].name;
                         });

} // namespace
