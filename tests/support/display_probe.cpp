/*
 * Gives each pixel value a colour of its own, renders the screen and turns the colours back into
 * values. The probe colours have to be loaded after the mode set, which brings its own palette,
 * and before the rendering.
 */
#include "tests/support/display_probe.h"

#include <gtest/gtest.h>

#include "base/text_services.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "tests/support/interrupt_calls.h"

namespace {
constexpr int DAC_ENTRIES = 256;
constexpr uint8_t PROBE_BLUE = 0x2A;

uint8_t dac_shown(uint8_t six_bits)
{
    // Repeating the top bits widens 6 bits to 8, so 0x2A becomes 0xAA.
    return uint8_t((six_bits << 2) | (six_bits >> 4));
}
} // namespace

void load_probe_colours()
{
    // With each palette register holding its own number, a 16-colour pixel value reaches the DAC
    // entry of the same number.
    for (int i = 0; i < 16; ++i)
        bios_call(0x1000, make_word(uint8_t(i), uint8_t(i)));
    uint8_t table[DAC_ENTRIES * 3];
    for (int i = 0; i < DAC_ENTRIES; ++i) {
        // Red takes the low six bits and green the upper two: entry 200 gets red 8 and green 3.
        table[3 * i] = uint8_t(i & 0x3F);
        table[3 * i + 1] = uint8_t(i >> 6);
        table[3 * i + 2] = PROBE_BLUE;
    }
    bios_call(0x1012, 0, DAC_ENTRIES, 0, table);
}

std::vector<int> rendered_pixel_values(int* width, int* height)
{
    ScreenImage image;
    render_screen(image);
    *width = image.width;
    *height = image.height;
    std::vector<int> values(image.pixels.size(), -1);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t rgb = image.pixels[i];
        uint8_t red = uint8_t(rgb >> 16), green = uint8_t(rgb >> 8), blue = uint8_t(rgb);
        // This undoes the split, and the test below accepts only an exact probe colour, so other
        // colours stay -1.
        int value = (red >> 2) | ((green >> 2) << 6);
        if (blue == dac_shown(PROBE_BLUE) && value < DAC_ENTRIES &&
            red == dac_shown(uint8_t(value & 0x3F)) && green == dac_shown(uint8_t(value >> 6)))
            values[i] = value;
    }
    return values;
}

void set_mode_of(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    call_video_bios(ax, bx, cx, dx);
}

uint16_t far_block(uint32_t bytes)
{
    // Sizes round up to whole paragraphs: 17 bytes take 2.
    uint16_t segment = alloc_paragraphs(uint16_t((bytes + 15) / 16));
    EXPECT_NE(segment, 0) << "DOS gave no block of " << bytes << " bytes";
    return segment;
}

std::string chip_set_name(const testing::TestParamInfo<ChipSet>& info)
{
    switch (info.param) {
    case CHIP_TSENG: return "tseng";
    case CHIP_PARADISE: return "paradise";
    case CHIP_VIDEO7: return "video7";
    }
    return "chip" + std::to_string(int(info.param));
}
