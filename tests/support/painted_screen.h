// A known picture on the emulated screen, with the picture state as a load leaves it, for the
// writers' tests; and the colours each pixel value shows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/mode_config.h"

using PixelPattern = std::function<uint8_t(uint16_t x, uint16_t y)>;

struct PaintedMode {
    bool mode_256;
    int entry;                      // index into vga_modes or ega_modes
    const ModeEntry* own = nullptr; // when set, put into the table at entry after the boot
};
inline const PaintedMode VGA_320{true, 0};
inline const PaintedMode VGA_640{true, 2};
inline const PaintedMode VGA_800{true, 3};
inline const PaintedMode EGA_640{false, 1};
inline const PaintedMode EGA_1024{false, 3};

// The pictures a writer's save is read back on: both colour depths, a whole screen, and widths
// that leave an odd byte or end inside a byte of each plane.
struct SaveCase {
    const char* what;
    PaintedMode mode;
    uint16_t width, height;
};
inline const SaveCase SAVE_CASES[] = {
    {"256 colours, 320 x 200", VGA_320, 320, 200},
    {"256 colours, odd width", VGA_320, 37, 21},
    {"256 colours, odd width in a 640-wide mode", VGA_640, 101, 37},
    {"16 colours, whole screen", EGA_640, 640, 480},
    {"16 colours, a width not a multiple of 8", EGA_640, 100, 60},
};

// Boots the machine, sets the mode of the entry, takes it into the picture state as a load of a
// pic_width x pic_height picture does, loads a palette of distinct colours (256-colour modes) or
// 16 distinct EGA values (16-colour modes, with palette entries 0-15 left not matching them),
// and paints pattern over the picture and the value `outside` over the rest of the screen.
// With zoomed set the picture is shown as a load under x2 zoom leaves it: each pixel covers two
// screen pixels of a line (256 colours) or a 2 x 2 block (16 colours), view_width is halved.
void show_painted_picture(PaintedMode mode, uint16_t pic_width, uint16_t pic_height,
                          const PixelPattern& pattern, uint8_t outside = 9, bool zoomed = false);

// The 8-bit red, green and blue that pixel value v shows on the screen.
void shown_colour(uint8_t v, uint8_t* rgb);

// A pattern with long runs, short runs and single pixels, of values below `colours`.
PixelPattern mixed_pattern(uint16_t colours);

// What a command writes to standard output.
std::vector<uint8_t> command_output(const std::string& command);

// A binary PPM (P6, maxval 255) taken apart; false when it is not one.
bool parse_ppm(const std::vector<uint8_t>& ppm, int& width, int& height, std::vector<uint8_t>& rgb);

// Makes a scratch directory the current directory (DOS's too) while the object lives.
struct InScratchDirectory {
    explicit InScratchDirectory(const std::string& name);
    ~InScratchDirectory();
    std::string path;
    std::string previous;
};
