// Attribute controller at 3C0h. One port takes an index and then a data byte; a flip-flop
// says which comes next, and reading 3DAh puts it back to expecting an index. Bit 5 of the
// index byte is the Palette Address Source: while it is clear the screen shows no picture.
#include "platform/adapter.h"

namespace {
constexpr uint8_t INDEX_BITS = 0x1F;
constexpr uint8_t PALETTE_SOURCE = 0x20;
constexpr uint8_t COLOUR_PLANE_ENABLE = 0x12;
} // namespace

void attribute_reset_flip_flop()
{
    adapter.attr.expect_index = true;
}

void attribute_write(uint8_t value)
{
    AttributeController& attr = adapter.attr;
    if (attr.expect_index) {
        attr.index = value & INDEX_BITS;
        attr.palette_source = (value & PALETTE_SOURCE) != 0;
    } else if (attr.index < ATTRIBUTE_REGISTERS) {
        // Palette registers hold 6 bits, Color Plane Enable 4 (its video status bits are
        // not emulated).
        if (attr.index < PALETTE_REGISTERS)
            value &= 0x3F;
        else if (attr.index == COLOUR_PLANE_ENABLE)
            value &= 0x0F;
        attr.regs[attr.index] = value;
    }
    attr.expect_index = !attr.expect_index;
    ++adapter.generation;
}

uint8_t attribute_read_index()
{
    const AttributeController& attr = adapter.attr;
    return uint8_t(attr.index | (attr.palette_source ? PALETTE_SOURCE : 0));
}

uint8_t attribute_read_data()
{
    const AttributeController& attr = adapter.attr;
    return attr.index < ATTRIBUTE_REGISTERS ? attr.regs[attr.index] : 0;
}
