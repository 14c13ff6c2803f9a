// Shared set-up of the loader tests: a machine in a given mode, fixtures written to a scratch
// directory and loaded through show_picture.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/mode_config.h"
#include "base/picture_state.h"
#include "loader/show_picture.h"
#include "tests/support/gif_builder.h"
#include "tests/support/machine_fixture.h"

// Which table and entry a picture is shown in.
struct ModeChoice {
    bool vga;      // 256-colour table
    uint8_t index; // entry of that table, locked so that small pictures keep it
};
constexpr ModeChoice VGA_320x200{true, 0};
constexpr ModeChoice VGA_640x480{true, 2};
constexpr ModeChoice VGA_800x600{true, 3};
constexpr ModeChoice EGA_640x480{false, 1};
constexpr ModeChoice EGA_1024x768{false, 3};

inline void boot_in_mode(ChipSet chip, ModeChoice mode)
{
    boot_machine(chip);
    use_vga_modes = mode.vga;
    if (mode.vga)
        vga_index = mode.index;
    else
        ega_index = mode.index;
    lock_mode = true;
}

inline std::string save_fixture(const std::string& group, const std::string& name,
                                const GifFile& gif)
{
    std::string host = scratch_directory(group + "_" + name) + "/" + name;
    write_bytes(host, make_gif(gif));
    return host;
}

inline std::string save_raw(const std::string& group, const std::string& name, const Bytes& bytes)
{
    std::string host = scratch_directory(group + "_" + name) + "/" + name;
    write_bytes(host, bytes);
    return host;
}

inline int16_t show(const std::string& host, ShowKind kind = SHOW_DIRECT)
{
    return show_picture(dos_path(host).c_str(), kind);
}

// A picture of one full-size image.
inline GifFile one_image(uint16_t width, uint16_t height, int colours, Bytes pixels,
                         bool interlaced = false)
{
    return one_image_gif(width, height, grey_table(colours), std::move(pixels), interlaced);
}

inline std::vector<uint8_t> crop(const std::vector<uint8_t>& pixels, int width, int new_width,
                                 int new_height)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < new_height; ++y)
        out.insert(out.end(), pixels.begin() + long(y) * width,
                   pixels.begin() + long(y) * width + new_width);
    return out;
}
