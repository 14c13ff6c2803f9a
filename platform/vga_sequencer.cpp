// Sequencer, 3C4h index and 3C5h data. Map Mask (02h) chooses the planes a CPU write reaches.
// The Video7 extensions live in the sequencer's index space: 06h and 80h-FFh.
#include "platform/adapter.h"

namespace {
constexpr uint8_t MAP_MASK = 0x02;
constexpr uint8_t VIDEO7_ENABLE = 0x06;
} // namespace

void sequencer_write_index(uint8_t value)
{
    adapter.seq.index = value;
}

void sequencer_write_data(uint8_t value)
{
    Sequencer& seq = adapter.seq;
    bool video7 = adapter.chip == CHIP_VIDEO7;
    if (video7 && (seq.index == VIDEO7_ENABLE || seq.index >= VIDEO7_EXTENDED_FIRST)) {
        video7_register_written(seq.index, value);
        return;
    }
    seq.regs[seq.index] = value;
    if (seq.index == MAP_MASK) {
        seq.map_mask_planes = planes_of(value & 0x0F);
        update_write_path();
    }
}

uint8_t sequencer_read_data()
{
    uint8_t value = 0;
    if (adapter.chip == CHIP_VIDEO7 && video7_register_read(adapter.seq.index, &value))
        return value;
    return adapter.seq.regs[adapter.seq.index];
}
