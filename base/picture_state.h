// The current picture and the screen mode it is shown in.
#pragma once
#include <cstdint>

#include "base/mode_config.h"
#include "base/run_state.h"

// Holds every picture_path, and a named picture's dir_part and name, which the command line's
// full_spec bounds.
constexpr int CURRENT_PATH_SIZE = PICTURE_PATH_SIZE;
constexpr int PALETTE_BYTES = 768;

struct PictureState {
    // Picture fields, filled from the file and by the palette mapping.
    char current_path[CURRENT_PATH_SIZE];
    uint8_t header[13];
    int16_t pic_width, pic_height;
    uint16_t bits_per_pixel;
    uint16_t color_count;
    uint16_t palette_source; // 0 none yet, 1 global table, 2 first table was a local one
    uint8_t palette[PALETTE_BYTES];
    uint8_t local_palette[PALETTE_BYTES];
    uint8_t saved_palette[PALETTE_BYTES];
    uint8_t ega_palette[16];
    uint8_t saved_ega_palette[16];
    uint8_t pixel_map[256];
    uint16_t text_color;
    uint16_t first_image;
    uint8_t image_descriptor[9];
    uint16_t image_width, image_height;
    uint16_t interlaced; // 40h or 0
    int16_t scroll_limit;

    // Display fields, from the mode entry.
    ModeEntry* mode_entry;
    uint16_t mode_ax, mode_bx, mode_cx, mode_dx;
    uint8_t mode_256;
    uint8_t dac_256, dac_16;
    uint16_t screen_width, screen_height;
    uint16_t bytes_per_line;
    int16_t view_width;
    uint16_t fit_width, fit_height;
    uint16_t max_lines;
    uint16_t zoom;
    uint16_t picture_segment;
};

extern PictureState picture;

// Every field 0 but the header, which reads "GIF87a" and seven zero bytes.
void reset_picture_state();

void take_mode_entry(ModeEntry* entry);
