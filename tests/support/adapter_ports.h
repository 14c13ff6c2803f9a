// Small helpers for driving the emulated adapter in tests: indexed register writes, mode sets
// and pixel reads from a rendered screen.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/display_output.h"
#include "platform/mode_block.h"
#include "platform/pc.h"
#include "tests/support/interrupt_calls.h"

inline void write_indexed(uint16_t index_port, uint8_t index, uint8_t value)
{
    port_out(index_port, index);
    port_out(uint16_t(index_port + 1), value);
}

inline uint8_t read_indexed(uint16_t index_port, uint8_t index)
{
    port_out(index_port, index);
    return port_in(uint16_t(index_port + 1));
}

inline void set_video_mode(uint16_t ax)
{
    bios_call(ax);
}

inline uint32_t pixel_at(const ScreenImage& image, int x, int y)
{
    return image.pixels[size_t(y) * image.width + x];
}

// The 64 EGA colours as a mode set leaves them in the DAC, shown as 8-bit RGB.
inline uint32_t ega_rgb(uint8_t colour)
{
    auto component = [colour](int primary_bit) {
        uint32_t v = uint32_t(
            21 * (2 * ((colour >> primary_bit) & 1) + ((colour >> (primary_bit + 3)) & 1)));
        return (v << 2) | (v >> 4);
    };
    return component(2) << 16 | component(1) << 8 | component(0);
}

// A display configuration block holding just the given mode entries.
struct TestModeEntry {
    bool vga_table; // the 256-colour table; false: the 16-colour table
    uint16_t ax, bx, cx, dx, width, height, colors;
};
inline ModeStructures make_mode_block(std::initializer_list<TestModeEntry> entries)
{
    ModeStructures block = {};
    int used[2] = {0, 0};
    for (const TestModeEntry& e : entries) {
        int table = e.vga_table ? 0 : 1;
        ModeEntry& at = (table == 0 ? block.vga_modes : block.ega_modes)[used[table]++];
        at.kind = at.use_dac = e.vga_table ? 1 : 0;
        at.reg_ax = e.ax;
        at.reg_bx = e.bx;
        at.reg_cx = e.cx;
        at.reg_dx = e.dx;
        at.width = e.width;
        at.height = e.height;
        at.colors = e.colors;
    }
    return block;
}
