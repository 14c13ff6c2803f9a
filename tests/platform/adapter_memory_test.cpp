// Planar and packed display memory as the CPU reaches it: Map Mask, Read Map Select, the
// latches, write modes, the Bit Mask, the B000h window and block moves.
#include <gtest/gtest.h>

#include <vector>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "tests/support/adapter_ports.h"

namespace {
constexpr uint16_t A000 = 0xA000;

class PlanarMemory : public testing::Test {
  protected:
    // Every test starts from a fresh adapter in mode 12h, so register values left behind by one
    // test don't reach the next.
    void SetUp() override
    {
        reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
        set_video_mode(0x0012);
    }
    // Leaves Read Map Select at the given plane, and the read also reloads the latches. Don't call
    // it between a latch load and the write that depends on it.
    uint8_t plane_byte(uint8_t plane, uint16_t off)
    {
        write_indexed(0x3CE, 0x04, plane);
        return mem_read(A000, off);
    }
    // The write passes through the current write mode, Bit Mask and latches, so the value is
    // stored unchanged only if those let it through. Map Mask is put back to all four planes
    // afterwards.
    void fill_planes(uint16_t off, uint8_t planes_mask, uint8_t value)
    {
        write_indexed(0x3C4, 0x02, planes_mask);
        mem_write(A000, off, value);
        write_indexed(0x3C4, 0x02, 0x0F);
    }
};

TEST_F(PlanarMemory, MapMaskChoosesPlanesAndReadMapSelectReadsOne)
{
    // Mask 05h is 0101b, planes 0 and 2.
    write_indexed(0x3C4, 0x02, 0x05);
    mem_write(A000, 100, 0xA5);
    const uint8_t expected[4] = {0xA5, 0x00, 0xA5, 0x00};
    for (uint8_t plane = 0; plane < 4; ++plane) {
        SCOPED_TRACE(int(plane));
        EXPECT_EQ(plane_byte(plane, 100), expected[plane]);
    }
}

TEST_F(PlanarMemory, BitMaskKeepsLatchedBitsFromTheLastRead)
{
    fill_planes(10, 0x0F, 0xFF);
    mem_read(A000, 10); // latches now hold FFh in every plane
    write_indexed(0x3CE, 0x08, 0x0F);
    // Only bits 0-3 come from the CPU byte, here zero. Bits 4-7 come from the FFh in the latches,
    // which gives F0h.
    mem_write(A000, 10, 0x00);
    for (uint8_t plane = 0; plane < 4; ++plane)
        EXPECT_EQ(plane_byte(plane, 10), 0xF0) << int(plane);

    // Latches loaded from another address (all zero) replace the unmasked bits too.
    fill_planes(20, 0x0F, 0xFF);
    // The Bit Mask was still 0Fh during the fill above, yet offset 20 got FFh: the plane_byte loop
    // had left F0h in the latches, and F0h | 0Fh = FFh. This read now replaces them with zeros.
    mem_read(A000, 30);
    write_indexed(0x3CE, 0x08, 0x0F);
    mem_write(A000, 20, 0xFF);
    EXPECT_EQ(plane_byte(1, 20), 0x0F);
}

TEST_F(PlanarMemory, WriteModeTwoPaintsTheColourUnderTheBitMask)
{
    fill_planes(0, 0x0A, 0xFF); // every pixel of the byte has colour 10
    write_indexed(0x3CE, 0x05, 0x02);
    write_indexed(0x3CE, 0x08, 0x80);
    mem_read(A000, 0);
    mem_write(A000, 0, 0x05); // pixel 0 becomes 5, the other seven stay 10
    write_indexed(0x3CE, 0x05, 0x00);
    // Colour 5 is 0101b, so bit 7 is set in planes 0 and 2 and cleared in planes 1 and 3. The
    // other seven bits come from the latches, 00h or FFh.
    const uint8_t expected[4] = {0x80, 0x7F, 0x80, 0x7F};
    for (uint8_t plane = 0; plane < 4; ++plane)
        EXPECT_EQ(plane_byte(plane, 0), expected[plane]) << int(plane);

    ScreenImage image;
    render_screen(image);
    EXPECT_EQ(pixel_at(image, 0, 0), ega_rgb(5));
    EXPECT_EQ(pixel_at(image, 1, 0), ega_rgb(10));
}

TEST_F(PlanarMemory, WriteModeTwoWithoutALatchLoadClearsTheOtherPixels)
{
    fill_planes(0, 0x0F, 0xFF);
    mem_read(A000, 5); // latches zero
    write_indexed(0x3CE, 0x05, 0x02);
    write_indexed(0x3CE, 0x08, 0x01);
    // The seven masked bits are taken from the latches and not from memory, so the FFh stored
    // there is lost. Colour 3 sets bit 0 in planes 0 and 1 only.
    mem_write(A000, 0, 0x03);
    write_indexed(0x3CE, 0x05, 0x00);
    EXPECT_EQ(plane_byte(0, 0), 0x01);
    EXPECT_EQ(plane_byte(2, 0), 0x00);
}

TEST_F(PlanarMemory, MapMaskWrittenInWriteModeTwoChoosesThePlanes)
{
    write_indexed(0x3CE, 0x05, 0x02);
    write_indexed(0x3C4, 0x02, 0x03);
    mem_write(A000, 40, 0x0F); // colour 15 into planes 0 and 1 only
    write_indexed(0x3C4, 0x02, 0x0F);
    mem_write(A000, 41, 0x0C); // and colour 12 into all four again
    write_indexed(0x3CE, 0x05, 0x00);
    // Offset 41 has colour 12, 1100b: planes 2 and 3 are filled, and planes 0 and 1 are written
    // with zero.
    const uint8_t expected[2][4] = {{0xFF, 0xFF, 0x00, 0x00}, {0x00, 0x00, 0xFF, 0xFF}};
    for (uint16_t off = 40; off <= 41; ++off)
        for (uint8_t plane = 0; plane < 4; ++plane)
            EXPECT_EQ(plane_byte(plane, off), expected[off - 40][plane])
                << off << ", plane " << int(plane);
}

TEST_F(PlanarMemory, WriteModeOneCopiesTheLatches)
{
    fill_planes(0, 0x09, 0x3C);
    mem_read(A000, 0);
    write_indexed(0x3CE, 0x05, 0x01);
    // The CPU byte is ignored in this mode. The four latches supply 3Ch for planes 0 and 3 and
    // zero for the others.
    mem_write(A000, 200, 0x00);
    write_indexed(0x3CE, 0x05, 0x00);
    for (uint8_t plane = 0; plane < 4; ++plane)
        EXPECT_EQ(plane_byte(plane, 200), plane_byte(plane, 0)) << int(plane);
}

TEST_F(PlanarMemory, SetResetAndXorFunctionInWriteModeZero)
{
    write_indexed(0x3CE, 0x00, 0x06); // set/reset colour 6
    write_indexed(0x3CE, 0x01, 0x0F); // for all planes
    mem_write(A000, 40, 0x00);        // the CPU byte does not matter
    EXPECT_EQ(plane_byte(1, 40), 0xFF);
    EXPECT_EQ(plane_byte(0, 40), 0x00);
    // Set/reset must be off again, or it would replace the CPU byte in the XOR test below.
    write_indexed(0x3CE, 0x01, 0x00);
    write_indexed(0x3CE, 0x03, 0x18); // XOR with the latches
    // Loads FFh for plane 1 and 00h for plane 0, so XOR with 0Fh gives F0h and 0Fh.
    mem_read(A000, 40);
    mem_write(A000, 40, 0x0F);
    EXPECT_EQ(plane_byte(1, 40), 0xF0);
    EXPECT_EQ(plane_byte(0, 40), 0x0F);
}

TEST_F(PlanarMemory, ReadModeOneComparesColours)
{
    fill_planes(0, 0x05, 0xF0); // left four pixels colour 5, right four 0
    write_indexed(0x3CE, 0x02, 0x05);
    write_indexed(0x3CE, 0x07, 0x0F);
    // Bit 3 selects read mode 1, where a result bit is 1 if that pixel equals the compare colour
    // in the planes enabled by register 07h.
    write_indexed(0x3CE, 0x05, 0x08);
    EXPECT_EQ(mem_read(A000, 0), 0xF0);
    write_indexed(0x3CE, 0x07, 0x00); // no plane cares: everything matches
    EXPECT_EQ(mem_read(A000, 0), 0xFF);
}

TEST_F(PlanarMemory, BlockMovesGoThroughTheWriteLogic)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    write_indexed(0x3C4, 0x02, 0x02);
    mem_write_block(A000, 300, bytes.data(), uint32_t(bytes.size()));
    write_indexed(0x3C4, 0x02, 0x0F);
    std::vector<uint8_t> back(bytes.size());
    write_indexed(0x3CE, 0x04, 1);
    mem_read_block(A000, 300, back.data(), uint32_t(back.size()));
    EXPECT_EQ(back, bytes);
    // The mask let the block into plane 1 only, so plane 0 has to read back as zeros, which also
    // overwrite the bytes left in the buffer.
    write_indexed(0x3CE, 0x04, 0);
    mem_read_block(A000, 300, back.data(), uint32_t(back.size()));
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.size(), 0));
    mem_fill(A000, 300, 0x81, 5);
    EXPECT_EQ(plane_byte(3, 304), 0x81);
}

TEST_F(PlanarMemory, UpperWindowReachesTheNext64KOfEachPlane)
{
    mem_write(0xB000, 0x10, 0x77);
    EXPECT_EQ(mem_read(0xB000, 0x10), 0x77);
    EXPECT_EQ(mem_read(A000, 0x10), 0x00);
    // B000h:0010h is byte 65536 + 16 of each plane. The same cell shows at A000h once bank 1 is
    // selected.
    EXPECT_EQ(adapter.memory.words[BANK_SIZE + 0x10], 0x77777777u);
    port_out(0x3CD, 0x49); // Tseng: bank 1 for reading and writing
    EXPECT_EQ(mem_read(A000, 0x10), 0x77);
}

class PackedMemory : public testing::Test {
  protected:
    void SetUp() override
    {
        reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
        set_video_mode(0x0013);
    }
};

TEST_F(PackedMemory, BytesAreStoredAsWritten)
{
    mem_write(A000, 321, 0x9C);
    EXPECT_EQ(mem_read(A000, 321), 0x9C);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(adapter.memory.words.data());
    EXPECT_EQ(bytes[321], 0x9C);
}

TEST_F(PackedMemory, BlockMovesStayInsideTheWindow)
{
    std::vector<uint8_t> row(16, 0x42);
    // Eight of the sixteen bytes fit, at FFF8h to FFFFh.
    mem_write_block(A000, 0xFFF8, row.data(), uint32_t(row.size()));
    EXPECT_EQ(mem_read(A000, 0xFFFF), 0x42);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(adapter.memory.words.data());
    EXPECT_EQ(bytes[BANK_SIZE], 0x00); // the part past the window is dropped

    mem_fill(A000, 1000, 0x11, 100);
    std::vector<uint8_t> back(102);
    // Reads one byte more on either side of the fill at 1000 to 1099, so back[0] and back[101]
    // show that it kept to its range.
    mem_read_block(A000, 999, back.data(), uint32_t(back.size()));
    EXPECT_EQ(back.front(), 0x00);
    EXPECT_EQ(back[1], 0x11);
    EXPECT_EQ(back[100], 0x11);
    EXPECT_EQ(back.back(), 0x00);
}

TEST_F(PackedMemory, UpperWindowIsNotDecoded)
{
    mem_write(0xB000, 0, 0x12);
    // Mode 13h decodes only the 64 KB at A000h. Elsewhere a read gives FFh and the write changes
    // nothing at A000h.
    EXPECT_EQ(mem_read(0xB000, 0), 0xFF);
    EXPECT_EQ(mem_read(A000, 0), 0x00);
}

TEST(TextBuffer, IsItsOwnStorageAtB800)
{
    // No mode is set here: the reset alone leaves the adapter in text mode.
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    mem_write(0xB800, 0, 'H');
    mem_write(0xB800, 1, 0x1E);
    EXPECT_EQ(text_buffer()[0], 'H');
    EXPECT_EQ(text_buffer()[1], 0x1E);
    EXPECT_EQ(mem_read(0xA000, 0), 0xFF); // text mode decodes no graphics window
    // A string may run past the 80 x 25 cells into the rest of the buffer.
    mem_write(0xB800, 4000, 'X');
    EXPECT_EQ(mem_read(0xB800, 4000), 'X');
}
} // namespace
