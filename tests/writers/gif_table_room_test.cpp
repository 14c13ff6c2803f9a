// The GIF encoder's string tables: far ones when DOS has a block for them; else a larger near
// block when the near heap has room for it beside the line and output buffers, and the smallest
// block otherwise. The file is the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/picture_state.h"
#include "base/text_services.h"
#include "platform/machine.h"
#include "platform/runtime_library.h"
#include "tests/support/painted_screen.h"
#include "tests/support/screen_fixture.h"
#include "writers/gif_encoder.h"
#include "writers/writer.h"

namespace {

constexpr uint16_t WIDTH = 640;
constexpr uint16_t HEIGHT = 480;
constexpr size_t LINE_BUFFER_BYTES = 2500;
constexpr size_t HEAP_SLACK = 64; // block headers

// Noisy pixels over smooth bands, so that the table fills and starts again many times and long
// strings are found as well as new ones.
uint8_t grainy(uint16_t x, uint16_t y)
{
    const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return uint8_t(((x / 5 + y / 3) % 256) ^ (h >> 13 & 0x07));
}

// DOS memory left beside the writer's strip block (at most 64 KB) when the far tables are to be
// refused.
constexpr uint16_t BESIDE_STRIP_PARAGRAPHS = 0x1000 + LZW_FAR_TABLE_PARAGRAPHS / 2;

struct RoomCase {
    const char* what;
    bool far_tables;   // DOS has room for them
    size_t free_bytes; // near heap left free before the save; 0: all of it
};
const RoomCase ROOM_CASES[] = {
    {"far_tables", true, 0},
    {"roomy_near_heap", false, 0},
    // The larger table and the line fit, the output buffer behind them would not.
    {"smallest_table_only", false,
     LZW_SMALL_TABLE_BYTES + LINE_BUFFER_BYTES + GIF_NEAR_SIZE + HEAP_SLACK},
};

// Saves the painted picture with `free_bytes` of near heap left, checks the pixels through
// Pillow and returns the file.
std::vector<uint8_t> saved_with_free(const RoomCase& c)
{
    InScratchDirectory dir(std::string("gif_room_") + c.what);
    show_painted_picture(VGA_640, WIDTH, HEIGHT, grainy);
    picture.color_count = 256;
    if (c.free_bytes != 0) {
        EXPECT_NE(near_malloc(near_largest_free() - c.free_bytes), nullptr);
    }
    if (!c.far_tables) {
        EXPECT_NE(alloc_paragraphs(largest_free_paragraphs() - BESIDE_STRIP_PARAGRAPHS), 0);
    }
    set_key_script("X"); // the key a failed save waits for
    EXPECT_EQ(save_gif("PIC", false), 0);
    if (!file_exists("PIC.GIF"))
        return {};
    const ReadBack back = read_with_pillow("PIC.GIF");
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.rgb, shown_rgb(grainy, WIDTH, HEIGHT));
    return file_bytes("PIC.GIF");
}

TEST(GifTableRoom, EveryTableWritesTheSameFile)
{
    const std::vector<uint8_t> roomy = saved_with_free(ROOM_CASES[0]);
    ASSERT_GT(roomy.size(), 100000u); // the table fills many times
    for (const RoomCase& c : ROOM_CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saved_with_free(c), roomy);
    }
}

// The far tables go back to DOS before the save ends: the whole arena is free again but for
// the block the result lines keep the screen under.
TEST(GifTableRoom, TheFarTablesAreGivenBack)
{
    InScratchDirectory dir("gif_room_far_back");
    show_painted_picture(VGA_640, WIDTH, HEIGHT, grainy);
    picture.color_count = 256;
    const uint16_t before = largest_free_paragraphs();
    ASSERT_GT(before, LZW_FAR_TABLE_PARAGRAPHS + BESIDE_STRIP_PARAGRAPHS);
    set_key_script("X");
    EXPECT_EQ(save_gif("PIC", false), 0);
    ASSERT_TRUE(file_exists("PIC.GIF"));
    restore_under_result_lines();
    EXPECT_EQ(largest_free_paragraphs(), before);
}

// Room for the larger table and the line but, beside them, none for the output buffer, nor
// for the smallest table with the line and the output buffer: the save is refused as before.
TEST(GifTableRoom, TooLittleForEitherTableIsRefused)
{
    InScratchDirectory dir("gif_room_refused");
    show_painted_picture(VGA_640, WIDTH, HEIGHT, grainy);
    picture.color_count = 256;
    const size_t free_bytes = sizeof(LzwStringTable) + LINE_BUFFER_BYTES + HEAP_SLACK;
    ASSERT_LT(free_bytes, LZW_SMALL_TABLE_BYTES + LINE_BUFFER_BYTES + GIF_NEAR_SIZE);
    ASSERT_NE(near_malloc(near_largest_free() - free_bytes), nullptr);
    const size_t before = near_largest_free();
    set_key_script("X");
    EXPECT_EQ(save_gif("PIC", false), 0);
    EXPECT_FALSE(file_exists("PIC.GIF"));
    EXPECT_EQ(near_largest_free(), before); // nothing kept
}

} // namespace
