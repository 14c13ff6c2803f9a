// Graphics controller, 3CEh index and 3CFh data: set/reset, colour compare, data rotate and
// function, Read Map Select, Graphics Mode and Bit Mask. Each write is turned at once into the
// plane-wide masks the memory path uses. The Paradise registers share this index space.
#include "platform/adapter.h"
#include "platform/pc.h"

namespace {
constexpr uint8_t SET_RESET = 0x00;
constexpr uint8_t ENABLE_SET_RESET = 0x01;
constexpr uint8_t COLOUR_COMPARE = 0x02;
constexpr uint8_t DATA_ROTATE = 0x03;
constexpr uint8_t READ_MAP_SELECT = 0x04;
constexpr uint8_t GRAPHICS_MODE = 0x05;
constexpr uint8_t COLOUR_DONT_CARE = 0x07;
constexpr uint8_t BIT_MASK = 0x08;
} // namespace

void graphics_write_index(uint8_t value)
{
    adapter.gc.index = value;
    update_pixel_path();
}

void graphics_write_data(uint8_t value)
{
    GraphicsController& gc = adapter.gc;
    if (adapter.chip == CHIP_PARADISE && gc.index >= 0x09 && gc.index <= 0x0F) {
        paradise_register_written(gc.index, value);
        return;
    }
    if (gc.index == BIT_MASK) {
        pixel_path.bit_mask_planes = value * 0x01010101u;
        return;
    }
    gc.regs[gc.index] = value;
    switch (gc.index) {
    case SET_RESET: gc.set_reset_planes = planes_of(value & 0x0F); break;
    case ENABLE_SET_RESET: gc.enable_set_reset_planes = planes_of(value & 0x0F); break;
    case COLOUR_COMPARE: gc.compare_planes = planes_of(value & 0x0F); break;
    case DATA_ROTATE:
        gc.rotate = value & 0x07;
        gc.function = (value >> 3) & 0x03;
        break;
    case READ_MAP_SELECT: gc.read_shift = uint8_t(8 * (value & 0x03)); break;
    case GRAPHICS_MODE:
        gc.write_mode = value & 0x03;
        gc.read_mode = (value >> 3) & 0x01;
        break;
    case COLOUR_DONT_CARE: gc.care_planes = planes_of(value & 0x0F); break;
    default: break;
    }
    update_pixel_path();
}

uint8_t graphics_read_data()
{
    uint8_t value = 0;
    if (adapter.chip == CHIP_PARADISE && paradise_register_read(adapter.gc.index, &value))
        return value;
    if (adapter.gc.index == BIT_MASK)
        return uint8_t(pixel_path.bit_mask_planes);
    return adapter.gc.regs[adapter.gc.index];
}
