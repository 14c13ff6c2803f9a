/*
 * Checks the copies between far memory and the screen, the line readers, the bit plane packer and
 * the drawing of 16-colour pixels. Apart from the packer's, each test boots a machine, shows a
 * mode, puts known bytes into far memory or the planes, runs a transfer, and compares the rendered
 * pixels or the bytes read back. Several transfers cross from one 64 KB display bank to the next,
 * pass the end of a far 64 KB, or do both. The mode is taken and set before the transfer, which
 * depends on the picture fields and the bank layout that come from it.
 */
#include "display/screen_transfer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/text_services.h"
#include "display/palette_bank.h"
#include "platform/display_output.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/port_log.h"
#include "tests/support/display_probe.h"
#include "tests/support/machine_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t MODE_1024X768X256 = 0x38;

// Shows a full-screen picture of the entry's size in its mode, with probe colours loaded.
void show_entry(ModeEntry* entry, bool vga_table)
{
    // The machine must be booted already. The flags and the picture size come before
    // take_mode_entry, because the fit size is worked out from them.
    use_vga_modes = vga_table;
    picture.mode_256 = vga_table;
    picture.pic_width = int16_t(entry->width);
    picture.pic_height = int16_t(entry->height);
    take_mode_entry(entry);
    set_mode_of(entry->reg_ax, entry->reg_bx, entry->reg_cx, entry->reg_dx);
    load_probe_colours();
}

// A Super-VGA of 1 MB with a 1024 x 768 256-colour entry added to the table.
void show_1024x768x256(ChipSet chip)
{
    boot_machine(chip);
    mode_structures.banks = 16;
    mode_structures.vga_modes[4] = {1, 1, MODE_1024X768X256, 0, 0, 0, 1024, 768, 256};
    MachineConfig config;
    config.mode_block = &mode_structures;
    config.chip = chip;
    config.banks = 16;
    // The reset comes after the table is changed, so the added mode is there when the machine
    // receives its mode block.
    reset_machine(config);
    show_entry(&mode_structures.vga_modes[4], true);
}

// Bytes that repeat with no period a rectangle or a plane could hide.
Bytes noise(uint32_t count, uint32_t seed, uint8_t mask = 0xFF)
{
    Bytes bytes(count);
    // Unsigned arithmetic wraps by definition, so the same count and seed give the same bytes on
    // each call. Tests rely on this and build the expected bytes again instead of keeping them.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat soon, bit 0 flipping at each step, so the bits
        // from 16 up are used. A mask of 0x0F leaves pixel values for a 16-colour mode.
        b = uint8_t((state >> 16) & mask);
    }
    return bytes;
}

// When the 16-bit offset wraps to 0, the segment moves on by 0x1000 paragraphs of 16 bytes, which
// is 64 KB, so the bytes stay contiguous in memory.
void put_far(uint16_t seg, uint16_t off, const Bytes& bytes)
{
    for (uint8_t b : bytes) {
        mem_write(seg, off, b);
        if (++off == 0)
            seg += 0x1000;
    }
}

Bytes get_far(uint16_t seg, uint16_t off, uint32_t count)
{
    Bytes bytes(count);
    for (uint8_t& b : bytes) {
        b = mem_read(seg, off);
        if (++off == 0)
            seg += 0x1000;
    }
    return bytes;
}

std::vector<int> shown(int expected_width)
{
    int width = 0, height = 0;
    std::vector<int> values = rendered_pixel_values(&width, &height);
    // EXPECT is used because the ASSERT macros need a function that returns void. A wrong width is
    // reported, but the caller goes on with the values.
    EXPECT_EQ(width, expected_width);
    return values;
}

class Transfer256 : public testing::TestWithParam<ChipSet> {};

TEST_P(Transfer256, RowAcrossTheBankBoundaryLandsInBothBanks)
{
    boot_machine(GetParam());
    show_entry(&mode_structures.vga_modes[3], true); // 800 x 600: line 81 is 64800 to 65599
    const uint16_t y1 = 79, y2 = 83, w = 800;
    const uint32_t bytes = uint32_t(y2 - y1 + 1) * w;
    Bytes source = noise(bytes, 1);
    uint16_t seg = far_block(0x20 + bytes);
    put_far(seg, 0x20, source);

    copy_to_screen_256(seg, 0x20, 0, y1, w - 1, y2);
    std::vector<int> values = shown(800);
    for (uint32_t i = 0; i < bytes; ++i)
        ASSERT_EQ(values[y1 * w + i], source[i]) << "pixel " << i % w << " of line " << y1 + i / w;
    for (int x = 0; x < 800; ++x) {
        ASSERT_EQ(values[(y1 - 1) * w + x], 0);
        ASSERT_EQ(values[(y2 + 1) * w + x], 0);
    }

    Bytes line(w, 0xEE);
    read_line_256(81, line.data());
    EXPECT_EQ(line, Bytes(source.begin() + 2 * w, source.begin() + 3 * w));

    // Back into far memory at an offset where the far 64 KB ends inside the second row.
    uint16_t back = far_block(0x10000 + bytes);
    // From 0xFC00 there are 1024 bytes left in the far 64 KB: the first row of 800 and 224 bytes
    // of the second.
    copy_from_screen_256(back, 0xFC00, 0, y1, w - 1, y2);
    EXPECT_EQ(get_far(back, 0xFC00, bytes), source);
}

TEST_P(Transfer256, InnerRectangleKeepsItsNeighbours)
{
    boot_machine(GetParam());
    show_entry(&mode_structures.vga_modes[3], true);
    const uint16_t x1 = 700, y1 = 80, x2 = 799, y2 = 82; // line 81's part in bank 1
    const uint16_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    Bytes source = noise(uint32_t(w) * h, 2);
    uint16_t seg = far_block(source.size());
    put_far(seg, 0, source);
    mem_fill(0xA000, 0, 0x07, 0x8000); // bank 0 mapped by the mode set: rows 0-40 filled
    copy_to_screen_256(seg, 0, x1, y1, x2, y2);
    std::vector<int> values = shown(800);
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < 800; ++x) {
            int expected = x >= x1 ? source[(y - y1) * w + (x - x1)] : 0;
            ASSERT_EQ(values[y * 800 + x], expected) << x << "," << y;
        }
    EXPECT_EQ(values[40 * 800], 0x07);
}

TEST_P(Transfer256, RectangleOfMoreThan64KContinuesInTheNextFar64K)
{
    show_1024x768x256(GetParam());
    const uint16_t rows = 81, w = 1024;
    const uint32_t bytes = uint32_t(rows) * w; // 82944 bytes
    // With offset 0 the far 64 KB ends where the display bank does, at the start of row 64. With
    // 0x0010 it ends 16 bytes earlier, inside row 63, so the two boundaries have to be handled
    // apart.
    for (uint16_t off : {uint16_t(0), uint16_t(0x0010)}) {
        SCOPED_TRACE(off);
        Bytes source = noise(bytes, off + 3);
        uint16_t seg = far_block(off + bytes);
        put_far(seg, off, source);
        copy_to_screen_256(seg, off, 0, 0, w - 1, rows - 1);
        std::vector<int> values = shown(1024);
        for (uint32_t i = 0; i < bytes; ++i)
            ASSERT_EQ(values[i], source[i]) << "byte " << i;

        uint16_t back = far_block(off + bytes);
        copy_from_screen_256(back, off, 0, 0, w - 1, rows - 1);
        EXPECT_EQ(get_far(back, off, bytes), source);
        free_paragraphs(back);
        free_paragraphs(seg);
    }
}

INSTANTIATE_TEST_SUITE_P(ChipSets, Transfer256,
                         testing::Values(CHIP_TSENG, CHIP_PARADISE, CHIP_VIDEO7), chip_set_name);

// The Map Mask register lets the block reach one plane alone, and 0x0F opens all four again. The
// last write relies on index 2 still being selected.
void fill_plane(int plane, uint16_t off, const Bytes& bytes)
{
    port_out(0x3C4, 0x02);
    port_out(0x3C5, uint8_t(1 << plane));
    mem_write_block(0xA000, off, bytes.data(), uint32_t(bytes.size()));
    port_out(0x3C5, 0x0F);
}

class Strip16 : public testing::TestWithParam<int> {};

TEST_P(Strip16, CopyOutAndBackRestoresTheStrip)
{
    boot_machine();
    ModeEntry* entry = &mode_structures.ega_modes[GetParam()];
    show_entry(entry, false);
    const uint16_t lines = 81;
    // In the widest mode a plane's strip is 81 x 128, or 10368 bytes, so all four take 41472 and
    // the offsets below fit in 16 bits.
    const uint16_t plane_bytes = uint16_t(lines * picture.bytes_per_line);
    for (int p = 0; p < 4; ++p)
        fill_plane(p, 0, noise(plane_bytes, uint32_t(p + 10)));
    std::vector<int> before = shown(entry->width);

    uint16_t seg = far_block(4u * plane_bytes);
    copy_from_screen_16(seg, 0, 0, 0, uint16_t(picture.view_width - 1), lines - 1);
    // Plane 3's rectangle comes first, plane 0's last.
    EXPECT_EQ(get_far(seg, 0, plane_bytes), noise(plane_bytes, 13));
    EXPECT_EQ(get_far(seg, uint16_t(3 * plane_bytes), plane_bytes), noise(plane_bytes, 10));
    // The Read Map register is left on plane 0, the last one read.
    port_out(0x3CE, 0x04);
    EXPECT_EQ(port_in(0x3CF), 0);

    for (int p = 0; p < 4; ++p)
        fill_plane(p, 0, Bytes(plane_bytes, 0));
    // Shows that the strip is really gone, so the match below can come just from the copy back.
    ASSERT_NE(shown(entry->width), before);
    copy_to_screen_16(seg, 0, 0, 0, uint16_t(picture.view_width - 1), lines - 1);
    EXPECT_EQ(shown(entry->width), before);
    // The Map Mask is left on plane 0 alone, so code that writes to all planes after this copy
    // must set it again.
    port_out(0x3C4, 0x02);
    EXPECT_EQ(port_in(0x3C5), 0x01);
}

INSTANTIATE_TEST_SUITE_P(EveryPlanarMode, Strip16, testing::Values(0, 1, 2, 3));

TEST(Rectangle16, PartialBytesAndFarWrapKeepTheLayout)
{
    boot_machine();
    show_entry(&mode_structures.ega_modes[1], false);     // 640 x 480, 80 bytes a line
    const uint16_t x1 = 13, y1 = 100, x2 = 300, y2 = 299; // plane bytes 1 to 37 of 200 lines
    // Whole bytes are copied, so the neighbours of pixels 13 and 300 in the same bytes come along:
    // the rectangle really covers pixels 8 to 303.
    const uint16_t n = x2 / 8 - x1 / 8 + 1, h = y2 - y1 + 1;
    for (int p = 0; p < 4; ++p)
        fill_plane(p, 0, noise(38400, uint32_t(p + 20)));
    uint16_t seg = far_block(0x10000 + 4u * n * h);
    // One plane's part is 37 x 200, or 7400 bytes, and 4096 bytes are left from 0xF000, so the
    // wrap falls in row 110 of plane 3.
    copy_from_screen_16(seg, 0xF000, x1, y1, x2, y2); // far memory wraps in plane 3's rows
    Bytes far = get_far(seg, 0xF000, 4u * n * h);
    for (int p = 0; p < 4; ++p) {
        Bytes plane = noise(38400, uint32_t(p + 20));
        for (int r = 0; r < h; ++r)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(far[(3 - p) * n * h + r * n + j], plane[(y1 + r) * 80 + x1 / 8 + j])
                    << "plane " << p << " row " << r << " byte " << j;
    }
}

TEST(ReadLine16, PixelsTakeEachPlanesBit)
{
    boot_machine();
    show_entry(&mode_structures.ega_modes[1], false);
    const uint16_t y = 3, at = y * 80;
    fill_plane(0, at, {0x80});
    fill_plane(2, at, {0x80});
    fill_plane(3, at + 1, {0x01});
    Bytes buffer(640, 0xEE);
    read_line_pixels_16(y, buffer.data(), 4);
    Bytes expected(640, 0);
    // Planes 0 and 2 give 1 + 4 = 5 at pixel 0. Plane 3's 0x01 is in the second byte, where bit 0
    // is pixel 15, and counts 8.
    expected[0] = 5;
    expected[15] = 8;
    EXPECT_EQ(buffer, expected);

    read_line_pixels_16(y, buffer.data(), 2); // only planes 0 and 1
    expected[0] = 1;
    expected[15] = 0;
    EXPECT_EQ(buffer, expected);

    buffer.assign(640, 0xEE);
    read_line_planes(y, buffer.data(), 4);
    // The planes lie 80 bytes apart, plane 0 first, so the second byte of plane 3 is at 3 * 80 + 1
    // = 241.
    EXPECT_EQ(buffer[0], 0x80);
    EXPECT_EQ(buffer[80], 0x00);
    EXPECT_EQ(buffer[160], 0x80);
    EXPECT_EQ(buffer[241], 0x01);
    EXPECT_EQ(buffer[320], 0x00); // the rest of the view width is cleared

    buffer.assign(640, 0xEE);
    // The last argument is a plane number here, not a count of planes as in the calls above.
    read_line_plane(y, buffer.data(), 3);
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[1], 0x01);
}

TEST(PackBitPlane, PacksFitWidthPixelsLeftmostInBit7)
{
    reset_picture_state();
    const Bytes source = {3, 0, 1, 0, 0, 0, 0, 1, 1, 2, 2, 0, 0, 0, 0, 3, 9};
    Bytes dest(4, 0xEE);
    picture.fit_width = 9;
    pack_bit_plane(0x01, source.data(), dest.data());
    // Among the first eight pixels, bit 0 is set in pixels 0, 2 and 7, which gives binary
    // 10100001, or 0xA1. The ninth pixel starts a new byte as 0x80.
    EXPECT_EQ(dest, (Bytes{0xA1, 0x80, 0xEE, 0xEE}));

    dest.assign(4, 0xEE);
    // The bytes written come to fit_width / 8 + 1: 2 for 9 pixels, 3 for 16. The destination needs
    // that extra byte when the width divides by 8.
    picture.fit_width = 16;
    pack_bit_plane(0x02, source.data(), dest.data());
    EXPECT_EQ(dest, (Bytes{0x80, 0x61, 0x00, 0xEE})); // the byte after them is cleared
}

// The pixel count at which the log shows bank 1 being mapped, by counting Bit Mask writes.
long pixels_before_bank_1(ChipSet chip)
{
    // The log holds plain port writes, so the index last sent to each controller is followed to
    // tell which register a data write meant. A result of -1 means that bank 1 was not mapped at
    // all.
    uint8_t gc_index = 0, seq_index = 0;
    long pixels = 0;
    for (const PortWrite& w : port_log()) {
        if (w.port == 0x3CE)
            gc_index = w.value;
        else if (w.port == 0x3C4)
            seq_index = w.value;
        else if (w.port == 0x3CF && gc_index == 0x08)
            ++pixels;
        bool bank_1 =
            (chip == CHIP_TSENG && w.port == 0x3CD && w.value == 0x49) ||
            (chip == CHIP_PARADISE && w.port == 0x3CF && gc_index == 0x09 && w.value == 0x10) ||
            (chip == CHIP_VIDEO7 && w.port == 0x3C5 && seq_index == 0xF9 && w.value == 0x01);
        if (bank_1)
            return pixels;
    }
    return -1;
}

class DrawPixels16 : public testing::TestWithParam<ChipSet> {};

TEST_P(DrawPixels16, EveryRowLandsPastTheFirstBank)
{
    boot_machine(GetParam());
    show_entry(&mode_structures.ega_modes[3], false); // 1024 x 768, 128 bytes a plane line
    const uint32_t pixels = 1024u * 768u;
    Bytes source = noise(pixels, 7, 0x0F);
    uint16_t seg = far_block(pixels);
    put_far(seg, 0, source);

    clear_port_log();
    draw_pixels_16(seg, 0, 0, 0, 1023, 767);
    // One bank of a plane holds 65536 / 128 = 512 lines, so the switch must come after exactly
    // that many lines of 1024 pixels, with one Bit Mask write a pixel.
    EXPECT_EQ(pixels_before_bank_1(GetParam()), 512L * 1024L);
    EXPECT_TRUE(interrupts_enabled());

    std::vector<int> values = shown(1024);
    for (uint32_t i = 0; i < pixels; ++i)
        ASSERT_EQ(values[i], source[i]) << "pixel " << i % 1024 << " of line " << i / 1024;

    // The read-back of a line in bank 1 gives the same pixels.
    Bytes line(1024, 0xEE);
    read_line_pixels_16(600, line.data(), 4);
    EXPECT_EQ(line, Bytes(source.begin() + 600 * 1024, source.begin() + 601 * 1024));
}

TEST_P(DrawPixels16, NarrowPictureStepsToEachLinesStart)
{
    boot_machine(GetParam());
    ModeEntry* entry = &mode_structures.ega_modes[3];
    use_vga_modes = false;
    picture.mode_256 = 0;
    picture.pic_width = 803; // not a whole number of bytes
    picture.pic_height = 700;
    take_mode_entry(entry);
    set_mode_of(entry->reg_ax);
    load_probe_colours();
    const uint32_t count = 803u * 700u;
    Bytes source = noise(count, 8, 0x0F);
    uint16_t seg = far_block(count);
    put_far(seg, 0, source);
    // Source rows follow each other at 803 bytes, while screen lines start 128 plane bytes apart.
    // The last 3 pixels of a row fall in byte 100 of its line, so drawing must skip the rest of
    // the line and leave pixels from 803 on at 0.
    draw_pixels_16(seg, 0, 0, 0, 802, 699);
    std::vector<int> values = shown(1024);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1024; ++x)
            ASSERT_EQ(values[y * 1024 + x], x < 803 ? source[y * 803 + x] : 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(ChipSets, DrawPixels16,
                         testing::Values(CHIP_TSENG, CHIP_PARADISE, CHIP_VIDEO7), chip_set_name);

} // namespace
