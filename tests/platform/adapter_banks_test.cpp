// Super-VGA bank registers: each chip set maps the A000h window where its registers say and
// ignores the registers of the others.
#include <gtest/gtest.h>

#include <vector>

#include "platform/adapter.h"
#include "platform/display_output.h"
#include "platform/pc.h"
#include "platform/port_log.h"
#include "tests/support/adapter_ports.h"

namespace {
constexpr uint16_t A000 = 0xA000;
constexpr uint16_t PROBE = 0x1234;

// Reads the adapter's memory directly, past the bank window, so a test can see where a write
// really landed. In a packed mode the 32-bit words act as one run of bytes. There is no range
// check: the address must lie inside the memory given to reset_adapter.
uint8_t packed_byte(uint32_t address)
{
    return reinterpret_cast<const uint8_t*>(adapter.memory.words.data())[address];
}

void replay(const std::vector<PortWrite>& writes)
{
    // Order matters: an index write picks the register that the next data write goes to.
    for (const PortWrite& w : writes)
        port_out(w.port, w.value);
}

// The Video7 bank sequence: extensions on, F9h, F6h read-modify-write, Misc Output bit 5.
void video7_select(uint8_t bank)
{
    write_indexed(0x3C4, 0x06, 0xEA);
    write_indexed(0x3C4, 0xF9, bank & 0x01);
    // Reading F6h also leaves it as the selected index, which the bare write to 3C5h below depends
    // on.
    uint8_t f6 = read_indexed(0x3C4, 0xF6);
    uint8_t high = bank & 0x0C;
    // Bank bits 2-3 go into both halves of the low nibble, so reads and writes move together. Bank
    // 5 gives high = 4, and 4 | 4 >> 2 = 5. The upper nibble is kept as read.
    port_out(0x3C5, uint8_t((f6 & 0xF0) | high | high >> 2));
    // Misc Output is read at 3CCh but written at 3C2h. Only bit 5 changes, taking bank bit 1: bank
    // 6 gives (6 & 2) << 4 = 20h.
    port_out(0x3C2, uint8_t((port_in(0x3CC) & ~0x20) | (bank & 0x02) << 4));
}

struct BankCase {
    ChipSet chip;
    uint8_t bank;
    std::vector<PortWrite> writes; // empty: the Video7 sequence
};
// Tseng packs the read segment in bits 3-5 and the write segment in bits 0-2, so 5Bh is 3 and 3.
// Paradise counts in 4 KB steps after the unlock, so 30h is 48 x 4096 = 3 x 65536. The first Tseng
// row carries the Paradise writes as well, which that chip ignores.
const BankCase BANK_CASES[] = {
    {CHIP_TSENG, 3, {{0x3CD, 0x5B}, {0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x30}}},
    {CHIP_TSENG, 7, {{0x3CD, 0x7F}}},
    {CHIP_PARADISE, 3, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x30}}},
    {CHIP_PARADISE, 6, {{0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x60}}},
    {CHIP_VIDEO7, 5, {}},
    {CHIP_VIDEO7, 6, {}},
    {CHIP_VIDEO7, 7, {}},
};

class BankWindow : public testing::TestWithParam<BankCase> {};

TEST_P(BankWindow, ReadsAndWritesReachTheSelectedBank)
{
    const BankCase& c = GetParam();
    reset_adapter(c.chip, 8, BIOS_VGA);
    set_video_mode(0x0013);
    if (c.writes.empty())
        video7_select(c.bank);
    else
        replay(c.writes);
    // With bank 3 the byte must land at 31234h. The check of bank 0 at the same offset catches a
    // window that never moved, which the read back alone would miss.
    mem_write(A000, PROBE, 0x5A);
    EXPECT_EQ(packed_byte(c.bank * BANK_SIZE + PROBE), 0x5A);
    EXPECT_EQ(packed_byte(PROBE), 0x00);
    EXPECT_EQ(mem_read(A000, PROBE), 0x5A);
}
INSTANTIATE_TEST_SUITE_P(ChipSets, BankWindow, testing::ValuesIn(BANK_CASES));

// Banks 5 and 6 share bit 2 and so the same F6h nibble; they differ in F9h (bit 0) and Misc Output
// (bit 1).
TEST(VideoSevenBanks, ProgramSequenceSetsTheDocumentedBits)
{
    reset_adapter(CHIP_VIDEO7, 8, BIOS_VGA);
    set_video_mode(0x0013);
    video7_select(5);
    EXPECT_EQ(read_indexed(0x3C4, 0xF9), 0x01);
    EXPECT_EQ(read_indexed(0x3C4, 0xF6) & 0x0F, 0x05);
    EXPECT_EQ(port_in(0x3CC) & 0x20, 0x00);
    video7_select(6);
    EXPECT_EQ(read_indexed(0x3C4, 0xF9), 0x00);
    EXPECT_EQ(read_indexed(0x3C4, 0xF6) & 0x0F, 0x05);
    EXPECT_EQ(port_in(0x3CC) & 0x20, 0x20);
}

// Bank-select writes of the other chip sets, each of which would map bank 3.
const std::vector<PortWrite> TSENG_BANK_3 = {{0x3CD, 0x5B}};
const std::vector<PortWrite> PARADISE_BANK_3 = {
    {0x3CE, 0x0F}, {0x3CF, 0x05}, {0x3CE, 0x09}, {0x3CF, 0x30}};
// Bank 3 has no bits for F6h: F9h gives bit 0, and bit 5 of the 63h sent to Misc Output gives bit
// 1.
const std::vector<PortWrite> VIDEO7_BANK_3 = {
    {0x3C4, 0x06}, {0x3C5, 0xEA}, {0x3C4, 0xF9}, {0x3C5, 0x01}, {0x3C2, 0x63}};

struct ForeignCase {
    ChipSet chip;
    std::vector<PortWrite> writes;
};
const ForeignCase FOREIGN_CASES[] = {
    {CHIP_TSENG, PARADISE_BANK_3},  {CHIP_TSENG, VIDEO7_BANK_3}, {CHIP_PARADISE, TSENG_BANK_3},
    {CHIP_PARADISE, VIDEO7_BANK_3}, {CHIP_VIDEO7, TSENG_BANK_3}, {CHIP_VIDEO7, PARADISE_BANK_3},
};

class ForeignRegisters : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignRegisters, LeaveTheWindowAtBankZero)
{
    reset_adapter(GetParam().chip, 8, BIOS_VGA);
    set_video_mode(0x0013);
    replay(GetParam().writes);
    mem_write(A000, PROBE, 0x5A);
    EXPECT_EQ(packed_byte(PROBE), 0x5A);
    // The read base is compared directly because nothing here reads through the window.
    EXPECT_EQ(adapter.windows.read_base, 0u);
    EXPECT_EQ(adapter.windows.write_base, 0u);
}
INSTANTIATE_TEST_SUITE_P(ChipSets, ForeignRegisters, testing::ValuesIn(FOREIGN_CASES));

TEST(TsengBanks, ReadAndWriteSegmentsAreSeparate)
{
    reset_adapter(CHIP_TSENG, 8, BIOS_VGA);
    set_video_mode(0x0013);
    // 43h is 01 000 011 in binary, so the write reaches bank 3 while the read below still sees the
    // untouched bank 0.
    port_out(0x3CD, 0x43); // write segment 3, read segment 0
    mem_write(A000, PROBE, 0x21);
    EXPECT_EQ(packed_byte(3 * BANK_SIZE + PROBE), 0x21);
    EXPECT_EQ(mem_read(A000, PROBE), 0x00);
    port_out(0x3CD, 0x58); // read segment 3
    EXPECT_EQ(mem_read(A000, PROBE), 0x21);
    EXPECT_EQ(port_in(0x3CD), 0x58);
}

TEST(ParadiseBanks, PR0ACountsIn4KUnitsAndNeedsTheUnlock)
{
    reset_adapter(CHIP_PARADISE, 8, BIOS_VGA);
    set_video_mode(0x0013);
    write_indexed(0x3CE, 0x09, 0x01); // still locked: ignored
    EXPECT_EQ(adapter.windows.write_base, 0u);
    write_indexed(0x3CE, 0x0F, 0x05);
    write_indexed(0x3CE, 0x09, 0x01);
    // One unit of PR0A is 4096 bytes, so offset 0 of the window lands there.
    mem_write(A000, 0, 0x33);
    EXPECT_EQ(packed_byte(4096), 0x33);
    write_indexed(0x3CE, 0x0F, 0x00); // locked again: the window stays where it is
    write_indexed(0x3CE, 0x09, 0x02);
    EXPECT_EQ(adapter.windows.write_base, 4096u);
}

TEST(VideoSevenBanks, ExtensionsIgnoreWritesWhileDisabled)
{
    reset_adapter(CHIP_VIDEO7, 8, BIOS_VGA);
    set_video_mode(0x0013);
    write_indexed(0x3C4, 0xF9, 0x01);
    EXPECT_EQ(adapter.windows.write_base, 0u);
    video7_select(1);
    // AEh turns the extensions off again. The F9h write that follows would move the window to bank
    // 0 if it were taken, so a base still at bank 1 shows it was dropped.
    write_indexed(0x3C4, 0x06, 0xAE);
    EXPECT_EQ(read_indexed(0x3C4, 0x06), 0x00);
    write_indexed(0x3C4, 0xF9, 0x00);
    EXPECT_EQ(adapter.windows.write_base, BANK_SIZE);
}

TEST(PlanarBanks, ABankSelectsA64KPieceOfEachPlane)
{
    ModeStructures block = make_mode_block({{false, 0x0037, 0, 0, 0, 1024, 768, 16}});
    for (ChipSet chip : {CHIP_TSENG, CHIP_PARADISE}) {
        SCOPED_TRACE(int(chip));
        reset_adapter(chip, 8, BIOS_VGA);
        set_mode_block(&block);
        set_video_mode(0x0037);
        // Both chips' bank 1 selects are sent to either chip, which heeds its own: 41h is Tseng
        // write segment 1, and PR0A 10h is 16 x 4 KB.
        port_out(0x3CD, 0x41);
        write_indexed(0x3CE, 0x0F, 0x05);
        write_indexed(0x3CE, 0x09, 0x10);
        mem_write(A000, 0, 0xC3);
        // In a planar mode a word holds one byte of each plane, so the word index is the plane
        // address, and one CPU write fills all four.
        EXPECT_EQ(adapter.memory.words[BANK_SIZE], 0xC3C3C3C3u);
        // 1024 x 768: scan line 512 starts at 512 x 128 = 65536, the first byte of bank 1.
        ScreenImage image;
        // C3h is 11000011 in binary: pixels 0 and 1 are set in all planes (colour 15), pixel 2 in
        // none.
        render_screen(image);
        EXPECT_EQ(pixel_at(image, 0, 512), ega_rgb(15));
        EXPECT_EQ(pixel_at(image, 2, 512), ega_rgb(0));
        // The block is local to this test, so it is detached before it goes away.
        set_mode_block(nullptr);
    }
}
} // namespace

namespace {
TEST(ParadiseBanks, AllEightBitsOfPR0AReachAMegabyte)
{
    reset_adapter(CHIP_PARADISE, 16, BIOS_VGA);
    set_video_mode(0x0013);
    write_indexed(0x3CE, 0x0F, 0x05);
    // F0h x 4 KB = 983040 = 15 x 65536, the last 64 KB of the megabyte.
    write_indexed(0x3CE, 0x09, 0xF0); // bank 15
    mem_write(A000, PROBE, 0x6B);
    EXPECT_EQ(packed_byte(15 * BANK_SIZE + PROBE), 0x6B);
}

TEST(MissingBanks, ReadAsZeroAndTakeNoWrites)
{
    reset_adapter(CHIP_TSENG, 4, BIOS_VGA);
    set_video_mode(0x0013);
    // Both segments become 4, while the card has banks 0 to 3.
    port_out(0x3CD, 0x64); // bank 4 of a 256 KB card
    mem_write(A000, PROBE, 0x6B);
    EXPECT_EQ(mem_read(A000, PROBE), 0x00);
    // Nonzero to start with, so a zero shows that the block read filled the row rather than
    // skipping it.
    uint8_t row[4] = {1, 2, 3, 4};
    mem_read_block(A000, 0, row, sizeof row);
    EXPECT_EQ(row[3], 0x00);
}
} // namespace
