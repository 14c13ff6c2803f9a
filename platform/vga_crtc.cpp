// CRT controller, 3D4h index and 3D5h data. Start Address High (0Ch) and Low (0Dh) say which
// display memory address the screen's top-left pixel comes from.
#include "platform/adapter.h"

namespace {
constexpr uint8_t START_HIGH = 0x0C;
constexpr uint8_t START_LOW = 0x0D;
// Tseng extended start address: bits 0-1 are start address bits 16-17.
constexpr uint8_t TSENG_EXTENDED_START = 0x33;
} // namespace

void crtc_write_index(uint8_t value)
{
    adapter.crtc.index = value;
}

void crtc_write_data(uint8_t value)
{
    Crtc& crtc = adapter.crtc;
    crtc.regs[crtc.index] = value;
    if (crtc.index == START_HIGH || crtc.index == START_LOW || crtc.index == TSENG_EXTENDED_START)
        ++adapter.generation;
}

uint8_t crtc_read_data()
{
    return adapter.crtc.regs[adapter.crtc.index];
}

uint32_t crtc_start_address()
{
    const Crtc& crtc = adapter.crtc;
    uint32_t start = uint32_t(crtc.regs[START_HIGH]) << 8 | crtc.regs[START_LOW];
    if (adapter.chip == CHIP_TSENG)
        start |= uint32_t(crtc.regs[TSENG_EXTENDED_START] & 0x03) << 16;
    return start;
}
