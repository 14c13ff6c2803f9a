#include "loader/palette_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/picture_state.h"

namespace {

using Table = std::vector<uint8_t>;

// The RGB of a 6-bit EGA colour at component values that quantise back to it.
void append_ega(Table& table, uint8_t colour)
{
    uint8_t levels[3];
    ega_components(colour, levels);
    for (uint8_t level : levels)
        table.push_back(uint8_t(level * 85));
}

const uint8_t FILL[16] = {0x27, 0x00, 0x01, 0x02, 0x04, 0x03, 0x05, 0x06,
                          0x07, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

class PaletteMap : public testing::Test {
  protected:
    void SetUp() override
    {
        reset_picture_state();
        picture.first_image = 1;
    }
    void expect_identity_map()
    {
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(picture.pixel_map[i], i) << "entry " << i;
    }
};

TEST(EgaComponents, SplitsTheTwoIntensityBits)
{
    struct Case {
        uint8_t colour;
        uint8_t red, green, blue;
    };
    const Case cases[] = {{0x00, 0, 0, 0}, {0x3F, 3, 3, 3}, {0x24, 3, 0, 0}, {0x20, 1, 0, 0},
                          {0x04, 2, 0, 0}, {0x12, 0, 3, 0}, {0x09, 0, 0, 3}, {0x0A, 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colour));
        uint8_t levels[3];
        ega_components(c.colour, levels);
        EXPECT_EQ(levels[0], c.red);
        EXPECT_EQ(levels[1], c.green);
        EXPECT_EQ(levels[2], c.blue);
    }
}

TEST_F(PaletteMap, TwoColoursShowBlackAndGreyInEitherPath)
{
    for (uint8_t dac : {0, 1}) {
        SCOPED_TRACE(int(dac));
        SetUp();
        picture.dac_256 = dac;
        picture.pixel_map[0] = 9;
        const uint8_t file_colours[6] = {255, 0, 0, 0, 0, 255};
        EXPECT_EQ(map_palette(file_colours, 2), 2);
        const uint8_t shown[6] = {0, 0, 0, 128, 128, 128};
        EXPECT_EQ(memcmp(picture.palette, shown, 6), 0);
        EXPECT_EQ(picture.ega_palette[0], 0x00);
        EXPECT_EQ(picture.ega_palette[1], 0x07);
        EXPECT_EQ(picture.saved_ega_palette[1], 0x07);
        EXPECT_EQ(picture.text_color, 7);
        expect_identity_map();
    }
}

TEST_F(PaletteMap, FewColoursKeepTheirIndicesAndQuantise)
{
    // Components at the edges of the quantising steps: 63/64, 127/128, 191/192.
    const Table table = {255, 0, 0, 0, 64, 127, 63, 128, 191, 192, 192, 192};
    picture.dac_16 = 1;
    picture.ega_palette[5] = 0x11;
    picture.saved_ega_palette[5] = 0x11;
    EXPECT_EQ(map_palette(table.data(), 4), 4);
    expect_identity_map();
    const uint8_t expected[4] = {0x24, 0x18, 0x03, 0x3F};
    EXPECT_EQ(memcmp(picture.ega_palette, expected, 4), 0);
    EXPECT_EQ(memcmp(picture.saved_ega_palette, expected, 4), 0);
    EXPECT_EQ(picture.ega_palette[5], 0x11); // slots past the picture's colours are left
    // With the DAC flag the slots reach palette entries 0-15 as 8-bit components.
    const uint8_t dac[12] = {255, 0, 0, 0, 85, 85, 0, 170, 170, 255, 255, 255};
    EXPECT_EQ(memcmp(picture.palette, dac, 12), 0);
    EXPECT_EQ(picture.palette[3 * 5 + 1], 85); // slot 5, 0x11: green 1, blue 1
    EXPECT_EQ(picture.text_color, 3);          // white is farthest from red
}

TEST_F(PaletteMap, ManyRepeatedColoursKeepTheSixteenMostUsed)
{
    // 20 distinct colours, each met at least twice, with ties; the first fills the table up.
    const uint8_t colours[20] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                 0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x24, 0x36, 0x3F};
    const int uses[20] = {0, 9, 9, 2, 20, 3, 3, 3, 2, 9, 30, 7, 7, 7, 2, 2, 11, 4, 6, 2};
    Table table;
    std::vector<uint8_t> colour_of_entry;
    for (int k = 1; k < 20; ++k)
        for (int u = 0; u < uses[k]; ++u)
            colour_of_entry.push_back(colours[k]);
    colour_of_entry.insert(colour_of_entry.begin(), 256 - colour_of_entry.size(), colours[0]);
    for (uint8_t colour : colour_of_entry)
        append_ega(table, colour);

    picture.color_count = 256;
    EXPECT_EQ(map_palette(table.data(), 256), 20);
    // By use, most first; equal uses in order of first appearance.
    const uint8_t slots[16] = {0x01, 0x10, 0x05, 0x22, 0x02, 0x03, 0x0A, 0x11,
                               0x12, 0x13, 0x36, 0x24, 0x06, 0x07, 0x08, 0x04};
    EXPECT_EQ(memcmp(picture.saved_ega_palette, slots, 16), 0);
    EXPECT_EQ(memcmp(picture.ega_palette, slots, 16), 0);

    // Kept colours map to their slot; the four left out to the nearest slot, lower on a tie.
    struct LeftOut {
        uint8_t colour;
        uint8_t slot;
    };
    const LeftOut left_out[] = {{0x09, 0}, {0x20, 15}, {0x21, 0}, {0x3F, 13}};
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        uint8_t colour = colour_of_entry[i];
        const uint8_t* kept = std::find(slots, slots + 16, colour);
        if (kept != slots + 16) {
            EXPECT_EQ(picture.pixel_map[i], kept - slots);
            continue;
        }
        for (const LeftOut& l : left_out) {
            if (l.colour == colour) {
                EXPECT_EQ(picture.pixel_map[i], l.slot);
            }
        }
    }
}

TEST_F(PaletteMap, LeftOutColourGoesToItsNearestSlot)
{
    // Black most used, 0x3F three times, 16 colours twice: the last two of those by first
    // appearance, 0x22 and 0x01, are left out and drawn with their nearest slot.
    Table table;
    const uint8_t twice[16] = {0x09, 0x02, 0x04, 0x10, 0x20, 0x12, 0x24, 0x36,
                               0x38, 0x07, 0x06, 0x05, 0x03, 0x11, 0x22, 0x01};
    for (int r = 0; r < 3; ++r)
        append_ega(table, 0x3F);
    for (uint8_t colour : twice) {
        append_ega(table, colour);
        append_ega(table, colour);
    }
    while (table.size() < 3 * 64)
        append_ega(table, 0x00); // black, met 29 times: the most used
    EXPECT_EQ(map_palette(table.data(), 64), 18);
    EXPECT_EQ(picture.ega_palette[0], 0x00);
    EXPECT_EQ(picture.ega_palette[1], 0x3F);
    for (int s = 2; s < 16; ++s)
        EXPECT_EQ(picture.ega_palette[s], twice[s - 2]) << "slot " << s;
    const int entry_of_22 = 3 + 2 * 14, entry_of_01 = 3 + 2 * 15;
    EXPECT_EQ(picture.pixel_map[entry_of_22], 3); // 0x02: green level 2, red one step off
    EXPECT_EQ(picture.pixel_map[entry_of_01], 2); // 0x09: blue level 3 for level 2
    EXPECT_EQ(picture.pixel_map[0], 1);
    EXPECT_EQ(picture.pixel_map[63], 0);
}

TEST_F(PaletteMap, ColoursMetOnceGetTheFillTable)
{
    // 32 distinct EGA colours, each in one entry: no colour earns a slot by use.
    Table table;
    for (int i = 0; i < 32; ++i)
        append_ega(table, uint8_t(2 * i));
    EXPECT_EQ(map_palette(table.data(), 32), 32);
    EXPECT_EQ(memcmp(picture.ega_palette, FILL, 16), 0);
    EXPECT_EQ(picture.text_color, 1); // black is farthest from 0x27

    // Two colours used twice take the first slots; the fill skips them.
    Table mixed;
    append_ega(mixed, 0x3F);
    append_ega(mixed, 0x3F);
    append_ega(mixed, 0x00);
    append_ega(mixed, 0x00);
    for (int i = 1; i < 29; ++i)
        append_ega(mixed, uint8_t(i + 8));
    SetUp();
    EXPECT_EQ(map_palette(mixed.data(), 32), 30);
    const uint8_t expected[16] = {0x3F, 0x00, 0x27, 0x01, 0x02, 0x04, 0x03, 0x05,
                                  0x06, 0x07, 0x38, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};
    EXPECT_EQ(memcmp(picture.ega_palette, expected, 16), 0);
}

TEST_F(PaletteMap, LaterImagesMapByDistanceOntoTheFirstImagesSlots)
{
    const Table first = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    map_palette(first.data(), 4);
    picture.first_image = 0;
    picture.ega_palette[0] = 0x15; // an adjustment since; the slots come back
    const Table later = {250, 250, 250, 200, 10, 10, 0, 0, 130, 10, 10, 10};
    uint16_t text_before = picture.text_color;
    map_palette(later.data(), 4);
    EXPECT_EQ(picture.pixel_map[0], 1);
    EXPECT_EQ(picture.pixel_map[1], 2);
    EXPECT_EQ(picture.pixel_map[2], 3); // blue level 2 is nearest blue level 3
    EXPECT_EQ(picture.pixel_map[3], 0);
    EXPECT_EQ(picture.ega_palette[0], 0x00);
    EXPECT_EQ(picture.text_color, text_before);
}

TEST_F(PaletteMap, OnlyLocalTablesGiveTheColourCube)
{
    picture.dac_256 = 1;
    picture.palette_source = 2;
    picture.color_count = 256;
    picture.palette[3 * 216] = 77; // entries past the cube keep their colours
    Table table(3 * 256, 0);
    const uint8_t probes[][3] = {{25, 26, 255}, {75, 76, 226}, {0, 50, 100}, {24, 225, 249}};
    const uint8_t cube_index[] = {0 * 36 + 1 * 6 + 5, 1 * 36 + 2 * 6 + 5, 0 + 6 + 2,
                                  0 * 36 + 4 * 6 + 5};
    for (int p = 0; p < 4; ++p)
        memcpy(&table[3 * p], probes[p], 3);

    EXPECT_EQ(map_palette(table.data(), 256), 256);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(picture.pixel_map[p], cube_index[p]) << "probe " << p;
    for (int i = 0; i < 216; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(picture.palette[3 * i], 50 * (i / 36));
        EXPECT_EQ(picture.palette[3 * i + 1], 50 * (i / 6 % 6));
        EXPECT_EQ(picture.palette[3 * i + 2], 50 * (i % 6));
    }
    EXPECT_EQ(picture.palette[3 * 216], 77);
    EXPECT_EQ(picture.text_color, 11); // (0, 50, 250) stands out most from black

    picture.first_image = 0; // a later image of the same file goes to the cube as well
    table[0] = 255;
    map_palette(table.data(), 256);
    EXPECT_EQ(picture.pixel_map[0], 5 * 36 + 6 + 5);
}

TEST_F(PaletteMap, FirstTableIsCopiedOrTheGlobalOneKept)
{
    picture.dac_256 = 1;
    picture.palette_source = 2; // a first local table of 16 colours is the palette
    picture.color_count = 16;
    Table local(3 * 16, 40);
    local[3 * 9] = 250;
    EXPECT_EQ(map_palette(local.data(), 16), 16);
    EXPECT_EQ(memcmp(picture.palette, local.data(), local.size()), 0);
    EXPECT_EQ(picture.text_color, 9);
    expect_identity_map();

    SetUp();
    picture.dac_256 = 1;
    picture.palette_source = 1; // a global table: the first image's local table is not used
    picture.palette[3] = 99;
    picture.text_color = 4;
    map_palette(local.data(), 16);
    EXPECT_EQ(picture.palette[3], 99);
    EXPECT_EQ(picture.palette[0], 0);
    EXPECT_EQ(picture.text_color, 1);
    expect_identity_map();
}

TEST_F(PaletteMap, TextColourKeptWhenNoEntryDiffersFromTheBackground)
{
    picture.dac_256 = 1;
    picture.palette_source = 2;
    picture.text_color = 12;
    Table grey(3 * 16, 100);
    map_palette(grey.data(), 16);
    EXPECT_EQ(picture.text_color, 12);
}

TEST_F(PaletteMap, SecondImageUsesTheNearestLoadedColours)
{
    picture.dac_256 = 1;
    picture.palette_source = 1;
    picture.color_count = 4;
    const uint8_t loaded[12] = {0, 0, 0, 200, 0, 0, 0, 200, 0, 200, 0, 0};
    memcpy(picture.palette, loaded, sizeof loaded);
    picture.first_image = 0;
    const Table local = {190, 5, 5, 0, 0, 0, 10, 180, 30, 100, 150, 0, 200, 0, 0};
    EXPECT_EQ(map_palette(local.data(), 4), 4);
    EXPECT_EQ(picture.pixel_map[0], 1); // the first of two equal entries wins
    EXPECT_EQ(picture.pixel_map[1], 0);
    EXPECT_EQ(picture.pixel_map[2], 2);
    EXPECT_EQ(picture.pixel_map[3], 2);
    EXPECT_EQ(picture.pixel_map[4], 4); // past the count: left as it is

    uint8_t map[2] = {9, 9};
    const uint8_t exact[6] = {200, 0, 0, 0, 200, 0};
    EXPECT_EQ(nearest_colors(2, map, exact, loaded), 4);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[1], 2);
}

// Later images under one table map it once; whatever changes in the table, its size, the loaded
// colours or the slots, the map is the one a fresh search gives.
TEST_F(PaletteMap, RepeatedTablesMapAsAFreshSearchWould)
{
    auto nearest_loaded = [](const uint8_t* rgb) {
        int best = 0, best_distance = 1000;
        for (int t = 0; t < std::min<int>(picture.color_count, 256); ++t) {
            const uint8_t* p = picture.palette + 3 * t;
            int d = abs(rgb[0] - p[0]) + abs(rgb[1] - p[1]) + abs(rgb[2] - p[2]);
            if (d < best_distance) {
                best = t;
                best_distance = d;
            }
        }
        return best;
    };
    auto nearest_slot = [](const uint8_t* rgb) {
        uint8_t want[3] = {uint8_t(rgb[0] >> 6), uint8_t(rgb[1] >> 6), uint8_t(rgb[2] >> 6)};
        int best = 0, best_distance = 1000;
        for (int s = 0; s < 16; ++s) {
            uint8_t have[3];
            ega_components(picture.saved_ega_palette[s], have);
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d += (want[c] - have[c]) * (want[c] - have[c]);
            if (d < best_distance) {
                best = s;
                best_distance = d;
            }
        }
        return best;
    };
    Table table(768), loaded(768);
    for (int i = 0; i < 768; ++i) {
        table[size_t(i)] = uint8_t(i * 89 + 7);
        loaded[size_t(i)] = uint8_t(i * 53 + 101);
    }
    memcpy(picture.palette, loaded.data(), 768);
    memcpy(picture.saved_ega_palette, FILL, 16);
    picture.palette_source = 1;
    picture.color_count = 256;
    picture.first_image = 0;
    struct Step {
        const char* change;
        std::function<void(uint16_t&)> apply;
    };
    const Step steps[] = {
        {"none", [](uint16_t&) {}},
        {"the same table again", [](uint16_t&) {}},
        {"one table entry", [&](uint16_t&) { table[3 * 17 + 1] ^= 0x80; }},
        {"one loaded colour", [](uint16_t&) { picture.palette[3 * 40] ^= 0x80; }},
        {"fewer loaded colours", [](uint16_t&) { picture.color_count = 90; }},
        {"a shorter table", [](uint16_t& count) { count = 150; }},
        {"a longer table", [](uint16_t& count) { count = 220; }},
        {"the 16-colour path", [](uint16_t&) { picture.dac_256 = 0; }},
        {"the same table on the slots again", [](uint16_t&) {}},
        {"one slot", [](uint16_t&) { picture.saved_ega_palette[5] = 0x3F; }},
        {"back to the loaded colours", [](uint16_t&) { picture.dac_256 = 1; }},
    };
    picture.dac_256 = 1;
    uint16_t count = 200;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(count);
        map_palette(table.data(), count);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* rgb = table.data() + 3 * i;
            int expected = i >= count        ? i
                           : picture.dac_256 ? nearest_loaded(rgb)
                                             : nearest_slot(rgb);
            ASSERT_EQ(picture.pixel_map[i], expected) << "entry " << i;
        }
    }
}

} // namespace
