// The viewing command loop: keys read while a picture is on the screen.
#include "ui/view.h"

#include <cstring>

#include "base/key_codes.h"
#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/run_state.h"
#include "display/palette_bank.h"
#include "loader/animation.h"
#include "platform/pc.h"
#include "platform/runtime_library.h"
#include "ui/palette_adjust.h"
#include "writers/colorix.h"
#include "writers/gif_encoder.h"
#include "writers/halo.h"
#include "writers/ilbm.h"
#include "writers/pc_paint.h"
#include "writers/pcx.h"
#include "writers/targa.h"
#include "writers/writer.h"

namespace {

constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint8_t CRTC_START_HIGH = 0x0C;
constexpr uint8_t CRTC_START_LOW = 0x0D;
constexpr uint8_t TSENG_EXTENDED_START = 0x33; // bits 0-1: start address bits 16-17
constexpr uint32_t START_ADDRESS_LIMIT = 0xFFFF;
constexpr uint32_t TSENG_START_ADDRESS_LIMIT = 0x3FFFF;
constexpr uint32_t BANK_BYTES = 65536;
constexpr int16_t PAGE_STEP = 10;

constexpr int16_t VIEW_SLIDES = 2;
constexpr int16_t VIEW_ESC = 10;
constexpr int16_t ZOOM_WIDTH_LIMIT = 320;
constexpr uint8_t EGA_COLOUR_MASK = 63;

// Start-address units per scan line: the CRTC counts bytes of a plane in the 16-colour modes
// and 4-byte units in the 256-colour modes (as mode 13h does). 0 when a scan line is not a
// whole number of units, so that no step could be one scan line.
uint32_t start_units_per_line()
{
    uint32_t bytes = picture.bytes_per_line;
    if (!picture.mode_256)
        return bytes;
    return bytes % 4 == 0 ? bytes / 4 : 0;
}

// The largest scroll position the screen can really show: the decoder's limit, cut so that
// the bottom of the screen stays within the rows display memory holds of the picture, and so
// that the start address fits the CRTC (16 bits; 18 with the Tseng extended start address).
int16_t usable_scroll_limit()
{
    int32_t limit = picture.scroll_limit < 0 ? 0 : picture.scroll_limit;
    uint32_t units = start_units_per_line();
    if (units == 0 || picture.bytes_per_line == 0)
        return 0;
    uint32_t memory = uint32_t(mode_structures.banks) * BANK_BYTES / 4; // one of four planes
    if (picture.mode_256)
        memory = uint32_t(reachable_banks()) * BANK_BYTES;
    int32_t rows_held = int32_t(memory / picture.bytes_per_line);
    if (rows_held > picture.max_lines)
        rows_held = picture.max_lines;
    int32_t memory_limit = rows_held - picture.screen_height;
    if (limit > memory_limit)
        limit = memory_limit;
    uint32_t address_limit =
        chip_set == CHIP_TSENG ? TSENG_START_ADDRESS_LIMIT : START_ADDRESS_LIMIT;
    int32_t crtc_limit = int32_t(address_limit / units);
    if (limit > crtc_limit)
        limit = crtc_limit;
    return int16_t(limit < 0 ? 0 : limit);
}

void write_start_address(int16_t scroll_row)
{
    uint32_t address = uint32_t(scroll_row < 0 ? 0 : scroll_row) * start_units_per_line();
    port_out(CRTC_INDEX, CRTC_START_LOW);
    port_out(CRTC_DATA, uint8_t(address));
    port_out(CRTC_INDEX, CRTC_START_HIGH);
    port_out(CRTC_DATA, uint8_t(address >> 8));
    if (chip_set == CHIP_TSENG) {
        port_out(CRTC_INDEX, TSENG_EXTENDED_START);
        uint8_t kept = port_in(CRTC_DATA) & 0xFC;
        port_out(CRTC_DATA, uint8_t(kept | ((address >> 16) & 0x03)));
    }
}

int16_t scroll_by_key(uint8_t scan, int16_t scroll_row)
{
    int16_t limit = usable_scroll_limit();
    switch (scan) {
    case SCAN_UP:
        if (scroll_row < limit)
            return scroll_row + 1;
        return scroll_row;
    case SCAN_DOWN:
        if (scroll_row > 0)
            return scroll_row - 1;
        return scroll_row;
    case SCAN_PGUP:
        if (scroll_row > limit - PAGE_STEP)
            return limit;
        return scroll_row + PAGE_STEP;
    case SCAN_PGDN:
        if (scroll_row >= PAGE_STEP)
            return scroll_row - PAGE_STEP;
        return 0;
    default: return scroll_row;
    }
}

void restore_first_colours()
{
    if (picture.mode_256)
        memcpy(picture.palette, picture.saved_palette, PALETTE_BYTES);
    else
        memcpy(picture.ega_palette, picture.saved_ega_palette, sizeof picture.ega_palette);
    load_palette();
}

void complement_ega_colours()
{
    if (use_vga_modes)
        return;
    for (uint8_t& value : picture.ega_palette)
        value = uint8_t(EGA_COLOUR_MASK - value);
    load_palette();
}

bool is_save_key(uint8_t key)
{
    return key != 0 && strchr("CDGIPRTZ", key) != nullptr;
}

int16_t run_writer(uint8_t key, const char* base_name)
{
    switch (key) {
    case 'C': return save_dr_halo(base_name);
    case 'D': return save_ilbm(base_name);
    case 'G': return save_gif(base_name, false);
    case 'I': return save_gif(base_name, true);
    case 'P': return save_pictor(base_name);
    case 'R': return save_colorix(base_name);
    case 'T': return save_targa(base_name);
    default: return save_pcx(base_name);
    }
}

uint8_t to_capital(int ch)
{
    uint8_t byte = uint8_t(ch);
    return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 'a' + 'A') : byte;
}

} // namespace

void make_base_name(const char* path, char* base_name)
{
    const char* name = path;
    const char* colon = strchr(name, ':');
    if (colon)
        name = colon + 1;
    for (const char* slash = strchr(name, '\\'); slash; slash = strchr(name, '\\'))
        name = slash + 1;
    // A name part longer than the buffer is cut to its first 23 characters.
    size_t length = strnlen(name, BASE_NAME_SIZE - 1);
    memcpy(base_name, name, length);
    base_name[length] = '\0';
    char* dot = strchr(base_name, '.');
    if (dot)
        *dot = '\0';
}

namespace {

int16_t view_keys(const char* path, int16_t width, ShowFunction show)
{
    char base_name[BASE_NAME_SIZE];
    make_base_name(path, base_name);
    if (slides_active)
        return VIEW_SLIDES;

    int16_t status = 0;
    int16_t scroll_row = 0;
    if (picture.scroll_limit < 0)
        picture.scroll_limit = 0;

    // An animation plays until the first key, which then acts on the frame shown.
    play_animation();
    for (;;) {
        int first = console_getch();
        if (first == 0) {
            uint8_t scan = uint8_t(console_getch());
            if (scan >= SCAN_F1 && scan <= SCAN_F10)
                adjust_palette(scan);
            else if (scan == SCAN_ALT_F10)
                restore_first_colours();
            else
                scroll_row = scroll_by_key(scan, scroll_row);
            write_start_address(scroll_row);
            continue;
        }
        uint8_t key = to_capital(first);
        if (key == KEY_ENTER || key == KEY_ESC) {
            release_under_result_lines();
            return key == KEY_ENTER ? status : VIEW_ESC;
        }
        if (key == '+' || key == '-') {
            // A new mode starts showing the picture from its top line; the scroll position
            // follows it. When there is no next mode the screen stays as it was.
            const ModeEntry* before = picture.mode_entry;
            release_under_result_lines();
            status = show(path, key == '+' ? SHOW_MODE_UP : SHOW_MODE_DOWN);
            if (status < 0)
                return status;
            if (picture.mode_entry != before)
                scroll_row = 0;
        } else if (key == '1' || key == '2') {
            if (width > ZOOM_WIDTH_LIMIT)
                continue;
            picture.zoom = key == '1' ? 0 : uint16_t(picture.zoom + 1);
            scroll_row = 0;
            release_under_result_lines();
            status = show(path, SHOW_DIRECT);
            if (status < 0)
                return status;
        } else if (is_save_key(key)) {
            // A writer draws its prompts over the top scan lines of display memory, so the
            // picture is shown from its top while one runs.
            write_start_address(0);
            status = run_writer(key, base_name);
            write_start_address(scroll_row);
        } else if (key == 'L' || key == 'S') {
            if (picture.mode_256)
                console_print("\a");
        } else if (key == 'V') {
            complement_ega_colours();
        }
    }
}

} // namespace

int16_t view_picture(const char* path, int16_t width, ShowFunction show)
{
    int16_t status = view_keys(path, width, show);
    forget_animation();
    return status;
}
