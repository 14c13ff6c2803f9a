// The control blocks of a GIF89a file under "/9": what a graphic control extension and a
// looping application block give, and the blocks that give nothing and are passed over.
#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "loader/animation.h"
#include "loader/gif89_controls.h"
#include "tests/loader/loader_fixture.h"

namespace {

struct ControlCase {
    // Serves both as the fixture's file name and as the gtest parameter name, so it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    const char* signature;
    Bytes blocks; // before the image
    bool given;   // the image ends a frame with this control
    // Its own given member is not compared, as the field above is used instead; an empty {}
    // expects the other members at their defaults.
    GraphicControl control;
    // Tells a stated count of 0 from no count at all: both leave loop at 0.
    bool loop_given;
    uint16_t loop;
};

// Eight bytes of identifier and three of authentication code, sent as the extension's first
// sub-block.
const Bytes XMP_ID = {'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
const Bytes NETSCAPE_ID = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
const Bytes ANIMEXTS_ID = {'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'};

// In the first case 0x09 is binary 00001001: bit 0 sets transparency and bits 2-4 give disposal 2.
// The delay is low byte first, so 0x32, 0x00 is 50, and the last byte is index 5. In a loop
// sub-block, 0x01 is followed by the count, also low byte first.
const ControlCase CONTROL_CASES[] = {
    {"control",
     "GIF89a",
     extension_block(0xF9, {{0x09, 0x32, 0x00, 0x05}}),
     true,
     {true, true, 5, 2, 50},
     false,
     0},
    {"control_with_more_sub_blocks",
     "GIF89a",
     extension_block(0xF9, {{0x0C, 0x01, 0x02, 0x00, 0x77}, {0xF9, 0x04}}),
     true,
     {true, false, 0, 3, 0x0201},
     false,
     0},
    {"short_control", "GIF89a", extension_block(0xF9, {{0x09, 0x32, 0x00}}), false, {}, false, 0},
    {"loop_count",
     "GIF89a",
     extension_block(0xFF, {NETSCAPE_ID, {0x01, 0x03, 0x00}}),
     false,
     {},
     true,
     3},
    {"loop_count_of_the_other_name",
     "GIF89a",
     extension_block(0xFF, {ANIMEXTS_ID, {0x01, 0x00, 0x00}}),
     false,
     {},
     true,
     0},
    {"buffering_block_only",
     "GIF89a",
     extension_block(0xFF, {NETSCAPE_ID, {0x02, 0x00, 0x10, 0x00, 0x00}}),
     false,
     {},
     false,
     0},
    // Data that looks like blocks inside another application's sub-blocks.
    {"other_application",
     "GIF89a",
     extension_block(0xFF, {XMP_ID, {0x21, 0xF9, 0x04, 0x09, 0x32, 0x00, 0x05, 0x00}}),
     false,
     {},
     false,
     0},
    {"control_in_a_gif87a_file",
     "GIF87a",
     extension_block(0xF9, {{0x09, 0x32, 0x00, 0x05}}),
     false,
     {},
     false,
     0},
};

class Controls : public testing::TestWithParam<ControlCase> {};

TEST_P(Controls, AreReadOnlyFromTheirOwnBlocks)
{
    const ControlCase& c = GetParam();
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    // On for the GIF87a case too, which differs from the first case only in its signature.
    accept_gif89 = true;
    GifFile gif = one_image(16, 8, 16, pattern_pixels(16, 8, 16, 1));
    gif.signature = c.signature;
    // The blocks go before the image and nothing follows it.
    gif.between = {c.blocks, {}};
    EXPECT_EQ(show(save_fixture("controls", std::string(c.name) + ".gif", gif)), 16)
        << "the image is decoded all the same";
    const GraphicControl& shown = animation.shown;
    EXPECT_EQ(shown.given, c.given);
    EXPECT_EQ(shown.transparent, c.control.transparent);
    EXPECT_EQ(shown.transparent_index, c.control.transparent_index);
    EXPECT_EQ(shown.disposal, c.control.disposal);
    EXPECT_EQ(shown.delay, c.control.delay);
    EXPECT_EQ(loop_count_given, c.loop_given);
    EXPECT_EQ(loop_count, c.loop);
    // Comes after the checks because shown refers into animation; they are EXPECTs, so a failed
    // one still reaches this call.
    forget_animation();
}

INSTANTIATE_TEST_SUITE_P(Blocks, Controls, testing::ValuesIn(CONTROL_CASES),
                         [](const testing::TestParamInfo<ControlCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
