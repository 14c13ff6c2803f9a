// Miscellaneous Output (written at 3C2h, read back at 3CCh) and Input Status 1 (3DAh).
#include "platform/adapter.h"

namespace {
constexpr uint8_t DISPLAY_ENABLE_OFF = 0x01;
constexpr uint8_t VERTICAL_RETRACE = 0x08;
} // namespace

void misc_write_output(uint8_t value)
{
    adapter.misc.output = value;
    if (adapter.chip == CHIP_VIDEO7)
        video7_misc_written(); // bit 5 is a bank bit there
}

uint8_t misc_read_output()
{
    return adapter.misc.output;
}

// Reading Input Status 1 puts the attribute controller back to expecting an index. The
// retrace bits change on every read, so a program waiting for either edge never hangs.
uint8_t misc_read_input_status()
{
    attribute_reset_flip_flop();
    MiscRegisters& misc = adapter.misc;
    misc.status_phase ^= 1;
    return misc.status_phase ? uint8_t(DISPLAY_ENABLE_OFF | VERTICAL_RETRACE) : 0x00;
}
