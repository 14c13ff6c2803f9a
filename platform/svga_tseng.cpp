// Tseng segment select, port 3CDh: write segment in bits 0-2, read segment in bits 3-5, bit 6
// for 64 KB segments. Segments are taken as 64 KB whatever bits 6-7 say, since this adapter
// offers no other window size. Other chip sets have nothing at 3CDh.
#include "platform/adapter.h"

namespace {
constexpr uint8_t SEGMENT_BITS = 0x07;
constexpr int READ_SEGMENT_SHIFT = 3;
} // namespace

void tseng_segment_written(uint8_t value)
{
    if (adapter.chip != CHIP_TSENG)
        return;
    adapter.tseng.segment_select = value;
    adapter.windows.write_base = (value & SEGMENT_BITS) * BANK_SIZE;
    adapter.windows.read_base = ((value >> READ_SEGMENT_SHIFT) & SEGMENT_BITS) * BANK_SIZE;
    update_pixel_path();
}

uint8_t tseng_segment_read()
{
    return adapter.chip == CHIP_TSENG ? adapter.tseng.segment_select : 0xFF;
}

void reset_bank_registers()
{
    adapter.tseng = TsengRegisters{};
    adapter.paradise = ParadiseRegisters{};
    adapter.video7 = Video7Registers{};
    adapter.windows = BankWindows{};
    if (adapter.chip == CHIP_TSENG)
        adapter.tseng.segment_select = 0x40; // segment 0 for both, 64 KB segments
    update_pixel_path();
}
