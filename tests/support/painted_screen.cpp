/*
 * Puts a known picture on the emulated adapter without decoding a file, and gives tests the means
 * to check what is made from it. show_painted_picture boots the machine, sets up the shared
 * picture state, sets the video mode, loads the palette and then paints display memory from a
 * pattern function, in that order. shown_colour predicts the RGB of a painted value from the same
 * state, so it is meaningful only after that call. The rest runs outside commands, parses PPM
 * output and switches the working directory.
 */
#include "tests/support/painted_screen.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/picture_state.h"
#include "base/text_services.h"
#include "display/palette_bank.h"
#include "platform/pc.h"
#include "tests/support/machine_fixture.h"

namespace {
// 16 distinct EGA colours, white last.
const uint8_t TEST_EGA[16] = {0x00, 0x01, 0x02, 0x04, 0x07, 0x38, 0x09, 0x12,
                              0x24, 0x1B, 0x2D, 0x36, 0x3A, 0x3C, 0x3E, 0x3F};

// Joins two separate bits of an EGA colour into a level from 0 to 3, high_bit counting double.
uint8_t level_bits(uint8_t ega, int high_bit, int low_bit)
{
    return uint8_t(2 * ((ega >> high_bit) & 1) + ((ega >> low_bit) & 1));
}

// The address is linear over the screen: 128010 is offset 62474 in bank 1. The bank is selected
// only when it changes, so current_bank has to match the adapter's real bank between calls.
void put_pixel_256(uint32_t address, uint8_t value)
{
    const uint8_t bank = uint8_t(address >> 16);
    if (bank != current_bank) {
        current_bank = bank;
        select_bank();
    }
    mem_write(0xA000, uint16_t(address), value);
}

// Plane bytes written through the sequencer's Map Mask (3C4h index 2) in write mode 0.
void paint_16(uint16_t width, uint16_t height, const std::function<uint8_t(uint16_t, uint16_t)>& at)
{
    // Eight pixels share a byte in each plane, so width should be a multiple of 8; a remainder
    // would not be painted.
    const uint16_t bytes = width / 8;
    for (int plane = 0; plane < 4; ++plane) {
        port_out(0x3C4, 0x02);
        port_out(0x3C5, uint8_t(1 << plane));
        for (uint16_t y = 0; y < height; ++y)
            for (uint16_t j = 0; j < bytes; ++j) {
                uint8_t b = 0;
                for (int k = 0; k < 8; ++k)
                    if (at(uint16_t(8 * j + k), y) & (1 << plane))
                        b |= uint8_t(0x80 >> k);
                // Beyond the first 64 KB of a plane, B000h, as the decoder writes it.
                const uint32_t address = uint32_t(y) * bytes + j;
                mem_write(address < 0x10000 ? 0xA000 : 0xB000, uint16_t(address), b);
            }
    }
    // Leaves all four planes writable again, as the loop ends with only plane 3 enabled.
    port_out(0x3C4, 0x02);
    port_out(0x3C5, 0x0F);
}
} // namespace

void show_painted_picture(PaintedMode mode, uint16_t pic_width, uint16_t pic_height,
                          const PixelPattern& pattern, uint8_t outside, bool zoomed)
{
    // Booting comes first because it resets the state that the rest of this function fills in.
    boot_machine();
    use_vga_modes = mode.mode_256;
    // The test's own entry replaces the table's before take_mode_entry reads it, and the pointer
    // taken below then refers to the replaced slot.
    if (mode.own)
        (mode.mode_256 ? mode_structures.vga_modes : mode_structures.ega_modes)[mode.entry] =
            *mode.own;
    ModeEntry* entry = mode.mode_256 ? &mode_structures.vga_modes[mode.entry]
                                     : &mode_structures.ega_modes[mode.entry];
    picture.pic_width = int16_t(pic_width);
    picture.pic_height = int16_t(pic_height);
    picture.mode_256 = mode.mode_256;
    picture.mode_entry = entry;
    take_mode_entry(entry);
    // A picture shorter than the mode's limit ends at its own last line, so that the rows below it
    // count as outside.
    if (picture.pic_height < int16_t(picture.max_lines))
        picture.max_lines = uint16_t(picture.pic_height);
    picture.picture_segment = 0xA000;
    // Zoom doubles pixels across in both kinds of mode, but lines only in 16-colour modes.
    const uint16_t across = zoomed ? 2 : 1;
    const uint16_t down = zoomed && !mode.mode_256 ? 2 : 1;
    if (zoomed) {
        picture.zoom = 1;
        picture.view_width = int16_t(picture.view_width >> 1);
        picture.pic_width = int16_t(2 * picture.pic_width);
        if (!mode.mode_256) { // display memory holds the doubled lines
            picture.pic_height = int16_t(2 * picture.pic_height);
            picture.max_lines = uint16_t(2 * picture.max_lines);
        }
    }
    // The mode is set before the palette and pixels, since a BIOS mode set normally loads default
    // colours and clears display memory.
    call_video_bios(picture.mode_ax, picture.mode_bx, picture.mode_cx, picture.mode_dx);

    // Red equals the index, so no two entries are alike. Entry 10 is 10, 245, 73, and blue wraps
    // at 256.
    for (int i = 0; i < 256; ++i) {
        picture.palette[3 * i] = uint8_t(i);
        picture.palette[3 * i + 1] = uint8_t(255 - i);
        picture.palette[3 * i + 2] = uint8_t(i * 7 + 3);
    }
    for (int i = 0; i < 16; ++i)
        picture.ega_palette[i] = picture.saved_ega_palette[i] = TEST_EGA[i];
    picture.text_color = 15;
    load_palette();

    const uint16_t width = picture.screen_width;
    const uint16_t height = picture.screen_height;
    // Maps a screen position back to the pattern. Zoomed, screen pixel (101, 51) takes pattern
    // pixel (50, 25) in a 16-colour mode and (50, 51) in a 256-colour one. y is compared undivided
    // because max_lines was already doubled where lines are.
    auto at = [&](uint16_t x, uint16_t y) {
        const bool inside = x / across < picture.fit_width && y < picture.max_lines;
        return inside ? pattern(uint16_t(x / across), uint16_t(y / down)) : outside;
    };
    if (mode.mode_256) {
        for (uint16_t y = 0; y < height; ++y)
            for (uint16_t x = 0; x < width; ++x)
                put_pixel_256(uint32_t(y) * width + x, at(x, y));
    } else {
        paint_16(width, height, [&](uint16_t x, uint16_t y) { return uint8_t(at(x, y) & 0x0F); });
    }
}

// Returns 8-bit components. In 256-colour modes they are the palette bytes before any reduction
// for the DAC; otherwise each 2-bit level is scaled by 85 to 0, 85, 170 or 255. EGA colour 07h
// gives 170 three times, 38h gives 85 three times, and 24h is full red.
void shown_colour(uint8_t v, uint8_t* rgb)
{
    if (picture.mode_256) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = picture.palette[3 * v + c];
        return;
    }
    const uint8_t ega = picture.ega_palette[v & 0x0F];
    rgb[0] = uint8_t(85 * level_bits(ega, 2, 5));
    rgb[1] = uint8_t(85 * level_bits(ega, 1, 4));
    rgb[2] = uint8_t(85 * level_bits(ega, 0, 3));
}

// Cycles through four kinds of row, so that one picture exercises both run and literal coding.
// colours must not be 0. It is captured by value, so the returned function can outlive this call.
PixelPattern mixed_pattern(uint16_t colours)
{
    return [colours](uint16_t x, uint16_t y) -> uint8_t {
        switch (y % 4) {
        case 0: return uint8_t((x / 150 + y) % colours);         // long runs
        case 1: return uint8_t((x / 2 + y / 4) % colours);       // pairs
        case 2: return uint8_t(((x * 37) ^ (y * 11)) % colours); // mostly singles
        // One varying pixel, then two of a fixed colour.
        default: return uint8_t(x % 3 == 0 ? (x + y) % colours : 5 % colours);
        }
    };
}

// Collects standard output as raw bytes. The exit status is not passed on, so a command that fails
// shows up only as empty or incomplete output.
std::vector<uint8_t> command_output(const std::string& command)
{
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    pclose(pipe);
    return out;
}

bool parse_ppm(const std::vector<uint8_t>& ppm, int& width, int& height, std::vector<uint8_t>& rgb)
{
    // "P6", width, height, maxval, each after white space, then one white-space byte.
    size_t at = 0;
    // Skips white space and # comments up to the line's end before the digits, and fails if no
    // digit follows.
    auto next_number = [&](int& value) {
        while (at < ppm.size() && (isspace(ppm[at]) || ppm[at] == '#')) {
            if (ppm[at] == '#')
                while (at < ppm.size() && ppm[at] != '\n')
                    ++at;
            else
                ++at;
        }
        if (at >= ppm.size() || !isdigit(ppm[at]))
            return false;
        value = 0;
        while (at < ppm.size() && isdigit(ppm[at]))
            value = value * 10 + (ppm[at++] - '0');
        return true;
    };
    if (ppm.size() < 2 || ppm[0] != 'P' || ppm[1] != '6')
        return false;
    at = 2;
    int maxval = 0;
    // Only a maxval of 255 is accepted, which means one byte per component.
    if (!next_number(width) || !next_number(height) || !next_number(maxval) || maxval != 255)
        return false;
    // Exactly one byte is skipped here, as the first pixel byte may itself have the value of a
    // white-space character.
    ++at;
    const size_t bytes = size_t(width) * size_t(height) * 3;
    // Bytes after the last pixel are ignored.
    if (ppm.size() - at < bytes)
        return false;
    rgb.assign(ppm.begin() + long(at), ppm.begin() + long(at + bytes));
    return true;
}

// The working directory belongs to the whole process, so relative paths everywhere resolve inside
// the scratch directory while this object lives.
InScratchDirectory::InScratchDirectory(const std::string& name)
    : path(scratch_directory(name)), previous(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

// Goes back even when a test returns early; the scratch files stay until the same name is
// requested again.
InScratchDirectory::~InScratchDirectory()
{
    std::filesystem::current_path(previous);
}
