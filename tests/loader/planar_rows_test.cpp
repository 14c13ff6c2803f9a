// 16-colour rows drawn over a picture already on the screen: an image that starts and ends
// inside bytes keeps its neighbours' pixels, rows that cross from A000h to B000h and rows cut
// at the end of what the planes hold, on every chip set, compared with ImageMagick's screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/loader/loader_fixture.h"
#include "tests/support/adapter_ports.h"

namespace {

constexpr ModeChoice EGA_800x600{false, 2};
constexpr int SCREEN_WIDTH = 800; // 100 bytes a plane line: row 655 crosses into B000h
constexpr int PITCH = SCREEN_WIDTH / 8;
constexpr int LEVEL_STEP = 0x55; // an EGA colour's components are 0, 55h, AAh or FFh

// Sixteen distinct EGA colours, so that a later image's colours map onto the same slots: entry
// i has red level i % 4 and green level i / 4.
Bytes ega_table()
{
    Bytes table;
    for (int i = 0; i < 16; ++i) {
        table.push_back(uint8_t(i % 4 * LEVEL_STEP));
        table.push_back(uint8_t(i / 4 * LEVEL_STEP));
        table.push_back(0);
    }
    return table;
}

uint8_t entry_of(uint32_t rgb)
{
    return uint8_t((rgb >> 16 & 0xFF) / LEVEL_STEP + (rgb >> 8 & 0xFF) / LEVEL_STEP * 4);
}

struct OverlayCase {
    const char* name;
    ChipSet chip;
    uint16_t banks;      // what the configuration names
    uint16_t card_banks; // what the card holds
    uint16_t picture_height;
    uint16_t left, top, width, height;
    bool interlaced;
};

const OverlayCase OVERLAY_CASES[] = {
    // Both edges inside bytes, across the change of window at plane byte 65536.
    {"tseng_across_windows", CHIP_TSENG, 8, 8, 700, 250, 640, 333, 30, false},
    {"video7_across_windows", CHIP_VIDEO7, 8, 8, 700, 3, 650, 790, 12, true},
    // Two banks: the planes end at byte 32768, inside row 327, on a card of two banks and on
    // one of eight, whose memory past the banks named stays black.
    {"paradise_planes_end", CHIP_PARADISE, 2, 2, 400, 13, 300, 77, 40, false},
    {"video7_banks_named_end", CHIP_VIDEO7, 2, 8, 400, 0, 300, 800, 40, false},
    // Eight banks: the planes end at byte 131072, inside row 1310.
    {"tseng_planes_end", CHIP_TSENG, 8, 8, 1320, 9, 1300, 780, 20, true},
    // No whole byte between the edges, and one byte of pixels on its own.
    {"paradise_two_partial_bytes", CHIP_PARADISE, 8, 8, 100, 5, 10, 6, 9, false},
    {"video7_inside_one_byte", CHIP_VIDEO7, 8, 8, 100, 17, 20, 5, 7, false},
    // Whole bytes only.
    {"tseng_whole_bytes", CHIP_TSENG, 8, 8, 100, 16, 4, 64, 9, false},
};

GifFile overlay_picture(const OverlayCase& c)
{
    GifFile gif;
    gif.width = SCREEN_WIDTH;
    gif.height = c.picture_height;
    gif.global_table = ega_table();
    GifImage below;
    below.width = SCREEN_WIDTH;
    below.height = c.picture_height;
    below.pixels = pattern_pixels(SCREEN_WIDTH, c.picture_height, 15, 7);
    for (uint8_t& p : below.pixels)
        ++p; // 1 to 15, so that a pixel left unwritten shows
    gif.images.push_back(below);
    GifImage above;
    above.left = c.left;
    above.top = c.top;
    above.width = c.width;
    above.height = c.height;
    above.interlaced = c.interlaced;
    above.pixels = pattern_pixels(c.width, c.height, 16, c.left + c.width);
    gif.images.push_back(above);
    return gif;
}

// Where two screens first differ, as "x,y: shown s, expected e", and how many pixels do.
std::string first_difference(const std::vector<uint8_t>& shown,
                             const std::vector<uint8_t>& expected)
{
    size_t count = 0, first = 0;
    for (size_t i = 0; i < shown.size() && i < expected.size(); ++i)
        if (shown[i] != expected[i] && count++ == 0)
            first = i;
    if (count == 0 && shown.size() == expected.size())
        return "";
    return std::to_string(first % SCREEN_WIDTH) + "," + std::to_string(first / SCREEN_WIDTH) +
           ": shown " + std::to_string(shown[first]) + ", expected " +
           std::to_string(expected[first]) + "; " + std::to_string(count) + " pixels differ";
}

// How many bytes of the planes from plane byte `from` up to `end` are not 0, read through
// the A000h and B000h windows.
int bytes_written_from(uint32_t from, uint32_t end)
{
    int written = 0;
    for (uint8_t plane = 0; plane < 4; ++plane) {
        write_indexed(0x3CE, 0x04, plane);
        for (uint32_t at = from; at < end; ++at)
            written += mem_read(at < 0x10000 ? 0xA000 : 0xB000, uint16_t(at)) != 0;
    }
    write_indexed(0x3CE, 0x04, 0);
    return written;
}

class DrawsOverAPicture : public testing::TestWithParam<OverlayCase> {};

TEST_P(DrawsOverAPicture, LikeTheOracleUpToTheEndOfThePlanes)
{
    const OverlayCase& c = GetParam();
    boot_in_mode(c.chip, EGA_800x600);
    mode_structures.banks = c.banks;
    MachineConfig config;
    config.mode_block = &mode_structures;
    config.chip = c.chip;
    config.banks = c.card_banks;
    reset_machine(config);
    std::string host = save_fixture("overlay", "OVERLAY.GIF", overlay_picture(c));
    ASSERT_EQ(show(host), c.width);
    ASSERT_EQ(picture.bytes_per_line, PITCH);

    OraclePicture oracle = magick_rgb(host);
    ASSERT_TRUE(oracle.ok);
    const uint32_t plane_end = uint32_t(c.banks) * 65536 / 4;
    // Up to the row the planes end in: the read-back reaches no further than B000h.
    const int lines = std::min<int>(c.picture_height, int(plane_end / PITCH) + 1);
    std::vector<uint8_t> expected(size_t(SCREEN_WIDTH) * lines, 0);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            size_t i = size_t(y) * SCREEN_WIDTH + size_t(x);
            if (uint32_t(y) * PITCH + uint32_t(x / 8) < plane_end)
                expected[i] = entry_of(oracle.rgb[i]);
        }
    std::vector<uint8_t> shown = screen_indexes(SCREEN_WIDTH, lines);
    EXPECT_EQ(first_difference(shown, expected), "");
    // Nothing reaches the memory a card holds past the banks named.
    const uint32_t card_end = std::min<uint32_t>(uint32_t(c.card_banks) * 65536 / 4, 0x20000);
    EXPECT_EQ(bytes_written_from(plane_end, card_end), 0);

    // The adapter as the picture found it: all planes, write mode 0, a full Bit Mask.
    EXPECT_EQ(read_indexed(0x3C4, 0x02), 0x0F);
    EXPECT_EQ(read_indexed(0x3CE, 0x05) & 0x03, 0x00);
    EXPECT_EQ(read_indexed(0x3CE, 0x08), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Overlays, DrawsOverAPicture, testing::ValuesIn(OVERLAY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
