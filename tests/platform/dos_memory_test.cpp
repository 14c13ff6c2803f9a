/*
 * Checks the DOS memory services through the same register calls a program makes: 48h allocates,
 * 49h frees and 4Ah resizes, with carry, AX and BX carrying the outcome. Small wrappers hide the
 * register set-up, and the fixture resets the machine first, so a test starts from an empty
 * default arena. Later tests turn the returned segments into host pointers and compare them with
 * byte access by segment and offset.
 */
#include <gtest/gtest.h>

#include "platform/dos_memory.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/support/interrupt_calls.h"

namespace {

Regs allocate(uint16_t paragraphs)
{
    return dos_call(0x4800, paragraphs);
}

Regs release(uint16_t segment)
{
    return dos_block_call(0x4900, segment);
}

// Asks for FFFFh paragraphs, which is meant to be refused, since a refusal puts the size of the
// largest free block in BX.
uint16_t largest_free()
{
    return allocate(0xFFFF).bx;
}

class DosMemory : public testing::Test {
  protected:
    void SetUp() override { reset_machine(MachineConfig{}); }
};

TEST_F(DosMemory, DefaultArenaHoldsTheLargestFarPictureBesideTheProgram)
{
    Regs r = allocate(0xFFFF);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    // 1024 x 768 bytes are 49152 paragraphs of 16 bytes; the test wants one more than that.
    EXPECT_GE(r.bx, 49153);
    Regs picture = allocate(49153);
    ASSERT_FALSE(picture.carry);
    // The last byte of a 1024 x 768 picture, reached by 64 KB steps of the segment.
    uint16_t last_window = uint16_t(picture.ax + 12 * 0x1000);
    EXPECT_NE(conventional_address(last_window, 0, 1), nullptr);
}

TEST_F(DosMemory, RefusalReportsTheLargestBlockWhichThenFits)
{
    uint16_t largest = largest_free();
    Regs too_big = allocate(uint16_t(largest + 1));
    EXPECT_TRUE(too_big.carry);
    EXPECT_EQ(too_big.ax, 8);
    EXPECT_EQ(too_big.bx, largest);
    Regs exact = allocate(largest);
    ASSERT_FALSE(exact.carry);
    // With the largest block taken, nothing is left, so the next refusal reports 0; freeing it
    // must bring back the full size.
    EXPECT_EQ(largest_free(), 0);
    EXPECT_FALSE(release(exact.ax).carry);
    EXPECT_EQ(largest_free(), largest);
}

TEST_F(DosMemory, FreeingABlockNotHandedOutIsError9)
{
    Regs block = allocate(100);
    ASSERT_FALSE(block.carry);
    // One paragraph into the live block, the low segment 100h and display memory: a free must name
    // the exact segment handed out.
    for (uint16_t segment : {uint16_t(block.ax + 1), uint16_t(0x0100), uint16_t(0xA000)}) {
        SCOPED_TRACE(segment);
        Regs r = release(segment);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.ax, 9);
    }
    EXPECT_FALSE(release(block.ax).carry);
    Regs twice = release(block.ax);
    EXPECT_TRUE(twice.carry);
    EXPECT_EQ(twice.ax, 9);
}

TEST_F(DosMemory, NoBlockStartsOnASegmentThatTheDisplayOrROMsShare)
{
    // Blocks of 7FFh paragraphs walk their starts across every multiple of 800h.
    for (int i = 0; i < 40; ++i) {
        // Segments such as A000h, B800h and C000h are multiples of 800h. Forty blocks come to
        // 81880 paragraphs, more than 16-bit segments can number, so the loop ends at a refusal.
        Regs r = allocate(0x07FF);
        if (r.carry)
            break;
        SCOPED_TRACE(r.ax);
        EXPECT_NE(r.ax % 0x800, 0);
    }
}

TEST_F(DosMemory, FreedNeighboursJoinAndFirstFitReusesTheGap)
{
    Regs a = allocate(0x100), b = allocate(0x100), c = allocate(0x100);
    ASSERT_FALSE(a.carry || b.carry || c.carry);
    release(a.ax);
    release(b.ax);
    // 200h paragraphs fit in neither gap of 100h alone. Without joining, the block would land
    // beyond c, which is still held, and not at a.
    Regs d = allocate(0x200);
    ASSERT_FALSE(d.carry);
    EXPECT_EQ(d.ax, a.ax);
}

TEST_F(DosMemory, ConventionalAddressStaysInsideTheArena)
{
    MachineConfig small;
    small.dos_memory_kb = 256; // paragraphs 0-3FFFh from segment 100h
    reset_machine(small);
    EXPECT_NE(conventional_address(0x0100, 0, 16), nullptr);
    // 256 KB are 4000h paragraphs, so 40FFh is the last one: its 16 bytes pass and a 17th does
    // not.
    EXPECT_NE(conventional_address(0x40FF, 0, 16), nullptr);
    EXPECT_EQ(conventional_address(0x40FF, 0, 17), nullptr);
    EXPECT_EQ(conventional_address(0x4100, 0, 1), nullptr);
    EXPECT_EQ(conventional_address(0x00FF, 0, 1), nullptr); // below the arena wraps past its end
    uint8_t* p = conventional_address(0x1000, 0x10, 1);
    ASSERT_NE(p, nullptr);
    // 1000:0010 and 1001:0000 are both linear address 10010h.
    EXPECT_EQ(p, conventional_address(0x1001, 0, 1));
}

// A huge pointer to a block sees the bytes that seg:off reaches, 64 KB piece after 64 KB piece;
// the display, text and ROM segments are no memory of the program's own.
TEST_F(DosMemory, FarDataIsTheBlockAsSegmentOffsetSeesIt)
{
    Regs block = allocate(0x3000); // 192 KB
    ASSERT_FALSE(block.carry);
    uint8_t* data = far_data(block.ax, 0x30000);
    ASSERT_NE(data, nullptr);
    data[0] = 0x11;
    // 1FFFFh is reached as segment + 1000h with offset FFFFh, and 2FFFFh below as segment + 2000h.
    data[0x1FFFF] = 0x22;
    mem_write(uint16_t(block.ax + 0x2000), 0xFFFF, 0x33);
    EXPECT_EQ(mem_read(block.ax, 0), 0x11);
    EXPECT_EQ(mem_read(uint16_t(block.ax + 0x1000), 0xFFFF), 0x22);
    EXPECT_EQ(data[0x2FFFF], 0x33);
    for (uint16_t device : {0xA000, 0xB000, 0xB800, 0xC000}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(far_data(device, 1), nullptr);
    }
    EXPECT_EQ(far_data(block.ax, 0x100000), nullptr); // past the arena's end
}

TEST_F(DosMemory, ResizeGrowsIntoFreeSpaceOnly)
{
    Regs a = allocate(0x100), b = allocate(0x100);
    ASSERT_FALSE(a.carry || b.carry);
    Regs r = dos_block_call(0x4A00, a.ax, 0x200);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 8);
    // Block b stands in the way, so BX offers just the distance from a to b. Shrinking needs no
    // room and succeeds.
    EXPECT_EQ(r.bx, b.ax - a.ax);
    EXPECT_FALSE(dos_block_call(0x4A00, a.ax, 0x80).carry);
}

} // namespace
