// What the screen shows: the attribute controller's flip-flop and blanking, Color Plane
// Enable, the palette registers and the DAC, the start address, and each kind of mode.
#include <gtest/gtest.h>

#include <vector>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "platform/port_log.h"
#include "tests/support/adapter_ports.h"

namespace {
constexpr uint16_t A000 = 0xA000;

// Mode 12h with pixel (x, y) given colour `colour` through write mode 2.
void put_planar_pixel(int x, int y, uint8_t colour)
{
    uint16_t off = uint16_t(y * 80 + x / 8);
    write_indexed(0x3CE, 0x05, 0x02);
    write_indexed(0x3CE, 0x08, uint8_t(0x80 >> (x % 8)));
    mem_read(A000, off);
    mem_write(A000, off, colour);
    write_indexed(0x3CE, 0x05, 0x00);
    write_indexed(0x3CE, 0x08, 0xFF);
}

bool all_black(const ScreenImage& image)
{
    for (uint32_t p : image.pixels)
        if (p != 0)
            return false;
    return true;
}

class PlanarScreen : public testing::Test {
  protected:
    void SetUp() override
    {
        reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
        set_video_mode(0x0012);
        put_planar_pixel(3, 2, 9);
    }
    ScreenImage image;
};

TEST_F(PlanarScreen, PixelGoesThroughItsPaletteRegisterAndTheDac)
{
    render_screen(image);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(pixel_at(image, 3, 2), ega_rgb(9));
    EXPECT_EQ(pixel_at(image, 4, 2), ega_rgb(0));

    port_in(0x3DA);
    port_out(0x3C0, 0x09);
    port_out(0x3C0, 0x3F); // palette register 9 := white
    port_out(0x3C0, 0x20);
    port_out(0x3C8, 0x3F);
    port_out(0x3C9, 0x20); // DAC 3Fh := (32, 1, 63)
    port_out(0x3C9, 0x01);
    port_out(0x3C9, 0x3F);
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 3, 2), 0x8204FFu); // v shows as (v << 2) | (v >> 4)
}

TEST_F(PlanarScreen, BlankingAndUnblankingThroughTheFlipFlop)
{
    port_out(0x3C0, 0x33); // leaves the flip-flop expecting data
    port_in(0x3DA);        // back to expecting an index
    port_out(0x3C0, 0x12);
    port_out(0x3C0, 0x00);
    render_screen(image);
    EXPECT_TRUE(all_black(image));
    EXPECT_EQ(adapter.attr.regs[0x12], 0x00);

    port_in(0x3DA);
    port_out(0x3C0, 0x12);
    port_out(0x3C0, 0x0F);
    render_screen(image);
    EXPECT_TRUE(all_black(image)) << "the Palette Address Source bit is still clear";
    port_out(0x3C0, 0x20);
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 3, 2), ega_rgb(9));
}

TEST_F(PlanarScreen, FlipFlopAlternatesIndexAndData)
{
    port_in(0x3DA);
    port_out(0x3C0, 0x02);
    port_out(0x3C0, 0x2A);
    port_out(0x3C0, 0x03); // an index again
    port_out(0x3C0, 0x15);
    EXPECT_EQ(adapter.attr.regs[0x02], 0x2A);
    EXPECT_EQ(adapter.attr.regs[0x03], 0x15);
    port_out(0x3C0, 0x24);
    EXPECT_EQ(port_in(0x3C1), 0x04);
    EXPECT_EQ(port_in(0x3C0), 0x24);
}

TEST_F(PlanarScreen, ColourPlaneEnableMasksThePixelValue)
{
    port_in(0x3DA);
    port_out(0x3C0, 0x12);
    port_out(0x3C0, 0x01); // only plane 0: colour 9 shows as colour 1
    port_out(0x3C0, 0x20);
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 3, 2), ega_rgb(1));
}

TEST_F(PlanarScreen, StartAddressCountsBytesOfAPlane)
{
    write_indexed(0x3D4, 0x0D, 160); // two scan lines of 80 bytes
    write_indexed(0x3D4, 0x0C, 0);
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 3, 0), ega_rgb(9));
    EXPECT_EQ(pixel_at(image, 3, 2), ega_rgb(0));
}

TEST(TsengStartAddress, ExtendedBitsReachPast64K)
{
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    set_video_mode(0x0012);
    mem_write(0xB000, 0, 0xFF); // plane byte 65536
    write_indexed(0x3D4, 0x33, 0x01);
    ScreenImage image;
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 0, 0), ega_rgb(15));

    reset_adapter(CHIP_PARADISE, 8, BIOS_VGA); // no such register on other chip sets
    set_video_mode(0x0012);
    mem_write(0xB000, 0, 0xFF);
    write_indexed(0x3D4, 0x33, 0x01);
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 0, 0), ega_rgb(0));
}

TEST(PackedScreen, BytesGoStraightToTheDacAndStartCountsFourByteUnits)
{
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    set_video_mode(0x0013);
    mem_write(A000, 320 + 5, 200);
    port_out(0x3C8, 200);
    port_out(0x3C9, 63);
    port_out(0x3C9, 1);
    port_out(0x3C9, 0);
    ScreenImage image;
    render_screen(image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(pixel_at(image, 5, 1), 0xFF0400u);
    write_indexed(0x3D4, 0x0D, 80); // one scan line of 320 pixels
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 5, 0), 0xFF0400u);
    EXPECT_EQ(pixel_at(image, 5, 1), ega_rgb(0));
}

TEST(PackedScreen, MemoryPastTheEndShowsAsZero)
{
    reset_adapter(CHIP_TSENG, 1, BIOS_VGA); // 64 KB: a 320 x 200 screen needs 64000 bytes
    set_video_mode(0x0013);
    port_out(0x3C8, 0);
    port_out(0x3C9, 10);
    port_out(0x3C9, 10);
    port_out(0x3C9, 10);
    write_indexed(0x3D4, 0x0C, 0x3F); // start near the end of memory
    ScreenImage image;
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 319, 199), 0x282828u);
}

TEST(TextScreen, CellsShowGlyphsInForegroundAndBackground)
{
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    mem_write(0xB800, 0, 0xDB); // full block
    mem_write(0xB800, 1, 0x96); // brown on blue; bit 7 (blink) is not shown
    mem_write(0xB800, 2, ' ');
    mem_write(0xB800, 3, 0x96);
    ScreenImage image;
    render_screen(image);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(pixel_at(image, 4, 8), 0xAA5500u);  // attribute 6 is brown
    EXPECT_EQ(pixel_at(image, 12, 8), 0x0000AAu); // background 1 is blue
    EXPECT_EQ(pixel_at(image, 4, 16), 0x000000u); // row 1 cleared by the mode set
    EXPECT_EQ(text_mode_active(), true);
}

TEST(ScreenGeneration, AdvancesOnMemoryRegistersAndModeSets)
{
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    uint64_t before = screen_generation();
    set_video_mode(0x0013);
    uint64_t after_mode = screen_generation();
    EXPECT_GT(after_mode, before);
    mem_write(A000, 0, 1);
    EXPECT_GT(screen_generation(), after_mode);
    uint64_t after_write = screen_generation();
    write_indexed(0x3D4, 0x0D, 1);
    EXPECT_GT(screen_generation(), after_write);
}

TEST(PortLog, RecordsTheProgramsWritesOnlyWhileWatched)
{
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    port_out(0x3CE, 0x05);
    EXPECT_TRUE(port_log().empty());
    clear_port_log();
    port_out16(0x3CE, 0xFF08);
    set_video_mode(0x0012); // the BIOS's own writes are not the program's
    port_out(0x3CD, 0x40);
    const std::vector<PortWrite> expected = {{0x3CE, 0x08}, {0x3CF, 0xFF}, {0x3CD, 0x40}};
    EXPECT_EQ(port_log(), expected);
    EXPECT_EQ(port_in16(0x3CE) & 0xFF, 0x08);
}
} // namespace
