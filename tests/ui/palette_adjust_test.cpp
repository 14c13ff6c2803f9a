// F1 to F10 on the 256-entry palette and on the 16 EGA values.
#include "ui/palette_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/picture_state.h"
#include "platform/port_log.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40;
constexpr uint8_t F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;

class PaletteAdjust : public testing::Test {
  protected:
    void SetUp() override { boot_machine(CHIP_TSENG); }

    void fill_256(uint8_t value)
    {
        picture.mode_256 = 1;
        picture.dac_256 = 1;
        memset(picture.palette, value, PALETTE_BYTES);
    }
};

struct ContrastCase {
    uint8_t before, after_f7, after_f8;
};
// F7 moves a value toward 128 by its distance divided by 32, rounded up below 128 and down above:
// 31 is 97 away and gains 4, 239 is 111 away and loses 3. F8 moves it away with the rounding
// swapped, so 31 loses 3 and 239 gains 4, while 0, 240 and 255 stay. The pairs 31/32 and 159/160
// lie on either side of a change in F7's step.
const ContrastCase CONTRAST_CASES[] = {
    {0, 4, 0},       {16, 20, 13},    {31, 35, 28},    {32, 35, 29},    {96, 97, 95},
    {97, 98, 97},    {127, 128, 127}, {128, 128, 128}, {129, 129, 130}, {159, 159, 160},
    {160, 159, 161}, {224, 221, 227}, {239, 236, 243}, {240, 237, 240}, {255, 252, 255},
};

class Contrast : public testing::TestWithParam<ContrastCase> {
  protected:
    void SetUp() override
    {
        boot_machine(CHIP_TSENG);
        picture.mode_256 = 1;
        picture.dac_256 = 1;
    }
};

TEST_P(Contrast, EveryComponentTakesTheTellingValue)
{
    for (uint8_t key : {F7, F8}) {
        SCOPED_TRACE(key == F7 ? "F7" : "F8");
        // Filled again for each key, since F7 has changed the bytes by then and after_f8 is also
        // counted from before.
        memset(picture.palette, GetParam().before, PALETTE_BYTES);
        adjust_palette(key);
        uint8_t expected = key == F7 ? GetParam().after_f7 : GetParam().after_f8;
        EXPECT_TRUE(std::all_of(picture.palette, picture.palette + PALETTE_BYTES,
                                [&](uint8_t v) { return v == expected; }))
            << "from " << int(GetParam().before) << " expected " << int(expected) << " got "
            << int(picture.palette[0]);
    }
}
INSTANTIATE_TEST_SUITE_P(TellingValues, Contrast, testing::ValuesIn(CONTRAST_CASES));

TEST_F(PaletteAdjust, PrimaryKeysStepOneComponentAndStopAtTheEnds)
{
    struct PrimaryCase {
        uint8_t key;
        int component;
        uint8_t before[3], after[3];
    };
    // A step is 4, and a component without room for a whole step stays as it is instead of being
    // cut to the end: 3 stays 3 while 4 becomes 0, and 252 stays 252 while 251 becomes 255.
    const PrimaryCase cases[] = {
        {F1, 0, {3, 4, 5}, {3, 0, 1}}, {F2, 0, {251, 252, 255}, {255, 252, 255}},
        {F3, 1, {3, 4, 5}, {3, 0, 1}}, {F4, 1, {251, 252, 255}, {255, 252, 255}},
        {F5, 2, {3, 4, 5}, {3, 0, 1}}, {F6, 2, {251, 252, 255}, {255, 252, 255}},
    };
    for (const PrimaryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scan " << std::hex << int(c.key));
        fill_256(100);
        for (int entry = 0; entry < 3; entry++)
            picture.palette[entry * 3 + c.component] = c.before[entry];
        adjust_palette(c.key);
        for (int entry = 0; entry < 3; entry++) {
            for (int component = 0; component < 3; component++) {
                uint8_t expected = component == c.component ? c.after[entry] : 100;
                EXPECT_EQ(picture.palette[entry * 3 + component], expected)
                    << "entry " << entry << " component " << component;
            }
        }
        // The lowering keys F1, F3 and F5 have odd scan codes, so they give 100 - 4 = 96 and the
        // others 104. Entry 255 shows that the step reaches the end of the palette.
        EXPECT_EQ(picture.palette[255 * 3 + c.component], c.key % 2 ? 96 : 104);
    }
}

TEST_F(PaletteAdjust, BrightnessDownThenUpDoesNotAlwaysRestore)
{
    fill_256(2);
    // 2 has no room for F9's step and stays, yet F10 still adds 4 and makes it 6; 100 goes to 96
    // and back.
    picture.palette[1] = 100;
    adjust_palette(F9);
    EXPECT_EQ(picture.palette[0], 2);
    EXPECT_EQ(picture.palette[1], 96);
    adjust_palette(F10);
    EXPECT_EQ(picture.palette[0], 6);
    EXPECT_EQ(picture.palette[1], 100);
}

TEST_F(PaletteAdjust, RepeatedContrastKeysReachTheirFixedRanges)
{
    picture.mode_256 = 1;
    for (int i = 0; i < PALETTE_BYTES; i++)
        picture.palette[i] = uint8_t(i);
    // From below, F7 adds at least 1 until 128 is reached; from above, the rounded-down step
    // becomes 0 at 159. The longest way, from 0, takes fewer than 70 presses, so 200 are ample.
    for (int n = 0; n < 200; n++)
        adjust_palette(F7);
    for (uint8_t v : picture.palette) {
        EXPECT_GE(v, 128);
        EXPECT_LE(v, 159);
    }
    for (int i = 0; i < PALETTE_BYTES; i++)
        picture.palette[i] = uint8_t(i);
    for (int n = 0; n < 200; n++)
        adjust_palette(F8);
    // F8's step is 0 from 97 to 128, so those values stay; the others drift outward until they are
    // within 16 of an end. The bytes repeat after 256, so the first 256 cover each start value.
    for (int i = 0; i < 256; i++) {
        uint8_t v = picture.palette[i];
        if (i >= 97 && i <= 128)
            EXPECT_EQ(v, i);
        else
            EXPECT_TRUE(v <= 15 || v >= 240) << "from " << i << " got " << int(v);
    }
}

TEST_F(PaletteAdjust, DacPathLoadsTheShiftedPalette)
{
    fill_256(200);
    adjust_palette(F10);
    // DAC register 0 now reads back 204 >> 2 = 51 in each component.
    port_out(0x3C7, 0);
    EXPECT_EQ(port_in(0x3C9), 51);
    EXPECT_EQ(port_in(0x3C9), 51);
    EXPECT_EQ(port_in(0x3C9), 51);
}

TEST_F(PaletteAdjust, EgaLevelsStepThroughTheirBitsAndStop)
{
    picture.mode_256 = 0;
    picture.dac_16 = 0;
    struct Steps {
        uint8_t key;
        uint8_t start;
        uint8_t sequence[4];
    };
    // Each primary has two bits that form a level from 0 to 3, the higher-numbered bit counting 1
    // and the lower 2. For red these are 20h and 04h, hence 00h, 20h, 04h, 24h. The fourth press
    // repeats the third value to show the stop, and the last two cases show that the other
    // primaries keep their bits.
    const Steps cases[] = {
        {F2, 0x00, {0x20, 0x04, 0x24, 0x24}}, {F1, 0x24, {0x04, 0x20, 0x00, 0x00}},
        {F4, 0x00, {0x10, 0x02, 0x12, 0x12}}, {F3, 0x12, {0x02, 0x10, 0x00, 0x00}},
        {F6, 0x00, {0x08, 0x01, 0x09, 0x09}}, {F5, 0x09, {0x01, 0x08, 0x00, 0x00}},
        {F1, 0x3F, {0x1F, 0x3B, 0x1B, 0x1B}}, {F6, 0x36, {0x3E, 0x37, 0x3F, 0x3F}},
    };
    for (const Steps& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scan " << std::hex << int(c.key) << " from " << int(c.start));
        memset(picture.ega_palette, c.start, sizeof picture.ega_palette);
        for (uint8_t expected : c.sequence) {
            adjust_palette(c.key);
            for (uint8_t v : picture.ega_palette)
                ASSERT_EQ(v, expected);
        }
    }
}

TEST_F(PaletteAdjust, EgaContrastAndBrightnessKeysChangeAndLoadNothing)
{
    picture.mode_256 = 0;
    for (int i = 0; i < 16; i++)
        picture.ega_palette[i] = uint8_t(i * 4);
    uint8_t before[16];
    memcpy(before, picture.ega_palette, sizeof before);
    for (uint8_t key : {F7, F8, F9, F10}) {
        clear_port_log();
        adjust_palette(key);
        EXPECT_EQ(memcmp(before, picture.ega_palette, sizeof before), 0);
        EXPECT_TRUE(port_log().empty());
    }
}

TEST_F(PaletteAdjust, EgaKeysLeaveThePaletteOfTheDacUntouched)
{
    picture.mode_256 = 0;
    picture.dac_16 = 1; // a mode whose colours go through the DAC
    memset(picture.palette, 80, PALETTE_BYTES);
    memset(picture.ega_palette, 0, sizeof picture.ega_palette);
    // mode_256 alone decides which palette the key steps here; dac_16 does not turn it to the DAC
    // colours.
    adjust_palette(F2);
    EXPECT_EQ(picture.ega_palette[0], 0x20);
    EXPECT_EQ(picture.palette[0], 80);
}

} // namespace
