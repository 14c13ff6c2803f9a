// Paradise extended registers in the graphics controller's index space. PR5 (0Fh) unlocks
// them when written with xxxxx101b; while unlocked, PR0A (09h) places the A000h window, for
// reading and writing, at PR0A x 4 KB of display memory (of each plane in planar modes).
#include "platform/adapter.h"

namespace {
constexpr uint8_t PR0A = 0x09;
constexpr uint8_t PR5 = 0x0F;
constexpr uint8_t PR5_UNLOCK_BITS = 0x07;
constexpr uint8_t PR5_UNLOCKED = 0x05;
constexpr uint32_t PR0A_UNIT = 4096;

bool unlocked()
{
    return (adapter.paradise.pr5 & PR5_UNLOCK_BITS) == PR5_UNLOCKED;
}
} // namespace

void paradise_register_written(uint8_t index, uint8_t value)
{
    ParadiseRegisters& pr = adapter.paradise;
    if (index == PR5) {
        pr.pr5 = value;
        return;
    }
    if (!unlocked() || index != PR0A)
        return;      // locked: the extended registers do not take writes
    pr.pr0a = value; // all 8 bits: 1 MB in 4 KB steps
    adapter.windows.read_base = pr.pr0a * PR0A_UNIT;
    adapter.windows.write_base = pr.pr0a * PR0A_UNIT;
    update_pixel_path();
}

bool paradise_register_read(uint8_t index, uint8_t* value)
{
    if (index == PR5) {
        *value = adapter.paradise.pr5;
        return true;
    }
    if (index == PR0A) {
        *value = unlocked() ? adapter.paradise.pr0a : 0x00;
        return true;
    }
    return false;
}
