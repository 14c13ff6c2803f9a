// Drawing an animation's frames again at once, as a new show after a key does, and a restore
// disposal where DOS memory cannot hold what the image covered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/text_services.h"
#include "loader/animation.h"
#include "tests/loader/loader_fixture.h"

namespace {

constexpr uint16_t WIDTH = 32, HEIGHT = 16;

// A backdrop, an image with `disposal`, and an image that covers part of it.
GifFile three_frames(int disposal)
{
    GifFile gif = one_image(WIDTH, HEIGHT, 16, pattern_pixels(WIDTH, HEIGHT, 16, 1));
    gif.signature = "GIF89a";
    GifImage second;
    second.left = 3;
    second.top = 2;
    second.width = 20;
    second.height = 10;
    second.pixels = pattern_pixels(20, 10, 16, 2);
    GifImage third;
    third.left = 10;
    third.top = 6;
    third.width = 20;
    third.height = 8;
    third.pixels = pattern_pixels(20, 8, 16, 3);
    gif.images = {gif.images[0], second, third};
    gif.between = {control_block(0, 10), control_block(disposal, 10), control_block(0, 10), {}};
    return gif;
}

// The screen after the third frame, drawn again at once after a show of the first.
std::vector<uint8_t> third_frame(int disposal, bool fill_dos_memory)
{
    boot_in_mode(CHIP_TSENG, VGA_320x200);
    accept_gif89 = true;
    std::string host =
        save_fixture("animation", "D" + std::to_string(disposal) + ".gif", three_frames(disposal));
    EXPECT_EQ(show(host), WIDTH);
    if (fill_dos_memory)
        while (uint16_t left = largest_free_paragraphs())
            if (alloc_paragraphs(left) == 0)
                break;
    animation.held_frame = 3;
    EXPECT_EQ(show(host), WIDTH);
    EXPECT_EQ(animation.frames_in_pass, 3);
    forget_animation();
    return screen_indexes(WIDTH, HEIGHT);
}

TEST(RestoreDisposal, WithoutDosMemoryLeavesTheImage)
{
    std::vector<uint8_t> left = third_frame(1, false);
    EXPECT_NE(third_frame(3, false), left) << "the restore shows what was under the image";
    EXPECT_EQ(third_frame(3, true), left);
}

} // namespace
