/*
 * Tests the Dr. Halo writer from its line packer up to whole saves. Packed lines are compared with
 * bytes written out by hand and expanded again by a small separate decoder. The palette builder is
 * checked in memory, word by word. The save tests paint a picture, call the writer in a scratch
 * directory and compare the files with the shared picture state or with what ImageMagick shows, so
 * painting must come before each save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/picture_state.h"
#include "platform/machine.h"
#include "tests/support/layout_readers.h"
#include "tests/support/painted_screen.h"
#include "writers/halo.h"

namespace {

// Packs one line into 2W + 3 bytes: two per pixel at worst, the count word and the closing 0. The
// size is checked before the resize, because growing the vector would hide an overlong result.
std::vector<uint8_t> packed_line(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> packed(2 * pixels.size() + 3, 0xEE);
    const uint16_t total = pack_cut_bytes(pixels.data(), uint16_t(pixels.size()), packed.data());
    EXPECT_LE(total, packed.size());
    packed.resize(total);
    return packed;
}

// Reads a packed line as other programs do: runs 80h + k, literal groups k, and 0 at the end.
std::vector<uint8_t> unpack_line(const std::vector<uint8_t>& packed)
{
    std::vector<uint8_t> out;
    // The count word is stored low byte first and covers what follows it, the closing 0 included.
    // For {1, 2, 3} it is 5, and the line takes 7 bytes.
    const size_t n = size_t(packed[0] | packed[1] << 8);
    EXPECT_EQ(n + 2, packed.size());
    size_t i = 2;
    while (i < packed.size() && packed[i] != 0) {
        const uint8_t k = packed[i] & 0x7F;
        // The increment steps past the control byte on both branches, so i then stands on the
        // run's value or on the first literal. C2h 04h gives k = 42h, or 66 copies of 4.
        if (packed[i++] & 0x80) {
            out.insert(out.end(), k, packed[i++]);
        } else {
            out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i + k));
            i += k;
        }
    }
    EXPECT_EQ(i + 1, packed.size()) << "the line ends with its 0";
    return out;
}

struct CutCase {
    const char* name;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> packed; // without the count word
};

std::vector<uint8_t> repeated(size_t n, uint8_t v)
{
    return std::vector<uint8_t>(n, v);
}
std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i);
    return v;
}
std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both kinds of group end at 127, the most that seven bits can count: 320 equal pixels become runs
// of 127, 127 and 66, and a 128th equal pixel is left as a literal group of one. A pair is enough
// to close a literal group, as the 3s in {1, 2, 3, 3, 4} show.
const std::vector<CutCase> CUT_CASES = {
    {"RunsOf127", repeated(320, 4), {0xFF, 4, 0xFF, 4, 0xC2, 4, 0}},
    {"ThreeLiterals", {1, 2, 3}, {3, 1, 2, 3, 0}},
    {"PairInsideLiterals", {1, 2, 3, 3, 4}, {2, 1, 2, 0x82, 3, 1, 4, 0}},
    {"RunOf128LeavesOne", repeated(128, 6), {0xFF, 6, 1, 6, 0}},
    {"LiteralGroupClosesAt127", counting(128), joined(joined({127}, counting(127)), {1, 127, 0})},
    {"SingleThenPair", {1, 2, 2, 3, 4, 4}, {1, 1, 0x82, 2, 1, 3, 0x82, 4, 0}},
    {"Empty", {}, {0}},
};

class CutLine : public testing::TestWithParam<CutCase> {};

TEST_P(CutLine, PacksRunsAndLiteralGroups)
{
    const CutCase& c = GetParam();
    const std::vector<uint8_t> packed = packed_line(c.pixels);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(size_t(packed[0] | packed[1] << 8), c.packed.size());
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 2, packed.end()), c.packed);
    EXPECT_EQ(unpack_line(packed), c.pixels);
}

// GoogleTest takes only letters, digits and underscores in these generated names, so a new case
// needs a unique name without spaces.
INSTANTIATE_TEST_SUITE_P(Lines, CutLine, testing::ValuesIn(CUT_CASES),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.name);
                         });

// A single pixel, then a pair, over and over costs 4 bytes for 3 pixels: more than the width plus
// one count byte in 127 that a buffer might be sized for. The packed line still fits 2W + 3.
TEST(CutLineBound, SinglesBetweenPairsStayInsideTheBuffer)
{
    // Each of the 340 groups costs four bytes, 01h v 82h w, so the line takes 1360 + 3 = 1363
    // bytes. The smaller estimate gives 1020 + 8 + 3 = 1031, the buffer has 2043. Neighbouring
    // values differ even where they wrap at 256, so no run joins two groups.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 340; ++i)
        pixels.insert(pixels.end(), {uint8_t(2 * i), uint8_t(2 * i + 1), uint8_t(2 * i + 1)});
    pixels.resize(1020);
    const std::vector<uint8_t> packed = packed_line(pixels);
    EXPECT_GT(packed.size(), pixels.size() + pixels.size() / 127 + 3);
    EXPECT_EQ(unpack_line(packed), pixels);
}

TEST(CutLineBound, RandomLinesUnpackToThemselves)
{
    // The fixed seed gives the same lengths and pixels on each run, so a failing round can be
    // repeated. A spread of 1 makes a line of zeros only.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> pixels(1 + random() % 1024);
        const uint32_t spread = 1 + random() % 4; // few values give runs, many give literals
        for (uint8_t& p : pixels)
            p = uint8_t(random() % spread);
        EXPECT_EQ(unpack_line(packed_line(pixels)), pixels);
    }
}

uint16_t word(const std::vector<uint8_t>& f, size_t at)
{
    return uint16_t(f[at] | f[at + 1] << 8);
}

TEST(PaletteFile, HeaderGivesHighestIndexAndComponentsOfWhatItHolds)
{
    for (uint16_t colours : {16, 256}) {
        SCOPED_TRACE(colours);
        std::vector<uint8_t> palette(768);
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = uint8_t(i * 5);
        std::vector<uint8_t> file(3000, 0xEE);
        const uint16_t size = build_pal_file(file.data(), colours, palette.data());
        // Sizes are whole 512-byte blocks. 16 entries of 6 bytes end at 40 + 96 = 136, inside the
        // first block. Of 256 entries the first block takes 78, the next two 85 each, and the last
        // 8 need a fourth.
        EXPECT_EQ(size, colours == 16 ? 512 : 2048);
        const uint8_t head[12] = {'A', 'H', 0xE2, 0, 0, 0, 0x0A, 0, 0x15, 0, 0xC8, 0xFF};
        EXPECT_TRUE(std::equal(head, head + 12, file.begin()));
        EXPECT_EQ(word(file, 12), colours - 1);
        EXPECT_EQ(word(file, 14), 255);
        EXPECT_EQ(word(file, 16), 255);
        EXPECT_EQ(word(file, 18), 255);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[20])), "Dr. Halo");
        EXPECT_TRUE(std::all_of(&file[28], &file[40], [](uint8_t b) { return b == 0; }));
        // Entries fill each 512-byte block as far as whole entries go.
        size_t at = 40;
        for (uint16_t i = 0; i < colours; ++i) {
            // An entry is not split, so it may start at 506 within a block at the latest. After 78
            // entries the position is 508, and the next entry goes to 512.
            if (at % 512 > 512 - 6)
                at = (at / 512 + 1) * 512;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(word(file, at + 2 * c), palette[3 * i + c]) << "entry " << i;
            at += 6;
        }
        EXPECT_TRUE(std::all_of(file.begin() + long(at), file.begin() + size,
                                [](uint8_t b) { return b == 0; }));
    }
}

struct HaloCase {
    const char* name;
    PaintedMode mode;
    uint16_t pic_width, pic_height;
};
const HaloCase HALO_CASES[] = {
    {"Colours256Narrow", {true, 2}, 333, 121},
    {"Colours256Whole", {true, 0}, 320, 200},
    {"Colours16Narrow", {false, 1}, 301, 170},
};

class HaloSave : public testing::TestWithParam<HaloCase> {};

// ImageMagick reads the CUT file with the PAL file beside it; every pixel shows the screen's
// colour exactly.
TEST_P(HaloSave, ImageMagickReadsTheScreenBack)
{
    const HaloCase& c = GetParam();
    const PixelPattern pattern = mixed_pattern(c.mode.mode_256 ? 256 : 16);
    InScratchDirectory dir(std::string("halo_") + c.name);
    show_painted_picture(c.mode, c.pic_width, c.pic_height, pattern);
    const uint16_t w = picture.fit_width, h = picture.max_lines;
    ASSERT_EQ(save_dr_halo("PICTURE"), 0);

    const std::vector<uint8_t> pal = read_whole_file(dir.path + "/PICTURE.PAL");
    ASSERT_EQ(pal.size(), c.mode.mode_256 ? 2048u : 512u);
    const std::vector<uint8_t> cut = read_whole_file(dir.path + "/PICTURE.CUT");
    ASSERT_GE(cut.size(), 6u);
    EXPECT_EQ(word(cut, 0), w);
    EXPECT_EQ(word(cut, 2), h);
    EXPECT_EQ(word(cut, 4), 0);
    if (!c.mode.mode_256) { // the 16 entries are the EGA colours, each component 0, 85, 170, 255
        for (size_t at = 40; at < 40 + 96; at += 2)
            EXPECT_EQ(word(pal, at) % 85, 0) << "at " << at;
    }

    const std::vector<uint8_t> ppm =
        command_output("convert " + dir.path + "/PICTURE.CUT -depth 8 ppm:-");
    int width = 0, height = 0;
    std::vector<uint8_t> read;
    ASSERT_TRUE(parse_ppm(ppm, width, height, read));
    // The sizes must match before the loop below, whose index (y * w + x) * 3 could otherwise
    // leave the vector.
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    int wrong = 0;
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x) {
            uint8_t rgb[3];
            shown_colour(pattern(x, y), rgb);
            const uint8_t* got = &read[(size_t(y) * w + x) * 3];
            // The right side of && runs only on a mismatch, so wrong counts all bad pixels while
            // just the first five are described.
            if (!std::equal(rgb, rgb + 3, got) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got[0]) << ","
                              << int(got[1]) << "," << int(got[2]) << " for " << int(rgb[0]) << ","
                              << int(rgb[1]) << "," << int(rgb[2]);
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, HaloSave, testing::ValuesIn(HALO_CASES),
                         [](const testing::TestParamInfo<HaloCase>& info) {
                             return std::string(info.param.name);
                         });

// The temporary stream is destroyed at the end of the statement, which closes the file before the
// caller goes on.
void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// With both names taken, the palette file's question comes first: the name typed there is the
// palette's, and the CUT file is then asked about on its own.
TEST(HaloNames, PaletteFileIsAskedAboutBeforeTheCutFile)
{
    InScratchDirectory dir("halo_names");
    show_painted_picture({true, 0}, 320, 200, mixed_pattern(256));
    write_file(dir.path + "/PICTURE.PAL", "old");
    write_file(dir.path + "/PICTURE.CUT", "old");
    // Y and OTHER give the palette file a new name; N keeps PICTURE for the CUT file and replaces
    // the old one. The sizes show it: PICTURE.PAL still has its 3 bytes, PICTURE.CUT has grown.
    set_key_script("YOTHER{Enter}N");
    ASSERT_EQ(save_dr_halo("PICTURE"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/OTHER.PAL"), 2048u);
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/PICTURE.PAL"), 3u);
    EXPECT_GT(std::filesystem::file_size(dir.path + "/PICTURE.CUT"), 6u);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/OTHER.CUT"));
}

} // namespace
