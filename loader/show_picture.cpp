/*
 * Shows a GIF: opens it, chooses a video mode for its size, and decodes it to display memory or to
 * a far-memory block that a later call copies to the screen. The steps hand their results on
 * through the global picture, so the mode is chosen and taken before the decode or copy that reads
 * the mode registers and fitted size from there. Stepping to a neighbouring mode starts from the
 * entry recorded by the last direct show and decodes the file again.
 */
#include "loader/show_picture.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/mode_config.h"
#include "base/picture_state.h"
#include "base/run_state.h"
#include "base/text_services.h"
#include "display/palette_bank.h"
#include "display/screen_transfer.h"
#include "loader/gif_reader.h"
#include "loader/lzw_decode.h"
#include "loader/row_output.h"
#include "platform/runtime_library.h"

// Set when a decode to far memory returns a non-negative result, cleared once show_from_memory has
// freed the block; SHOW_FROM_MEMORY is refused while it is false.
bool far_picture_held = false;

namespace {

constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr uint32_t MAX_PARAGRAPHS = 0xFFFF;
constexpr size_t MAX_EXTENSION_TEXT = 4; // the dot and three letters

bool entry_in(const ModeEntry* entry, const ModeEntry* table)
{
    return entry >= table && entry < table + MODE_TABLE_SIZE;
}

// Moves mode_entry one place up or down its table; false when there is no such entry.
bool move_mode_entry(ShowKind kind)
{
    PictureState& p = picture;
    ModeEntry* entry = p.mode_entry;
    ModeStructures& block = mode_structures;
    bool in_vga = entry_in(entry, block.vga_modes);
    if (!in_vga && !entry_in(entry, block.ega_modes))
        return false; // no picture has been shown yet
    const ModeEntry* table = in_vga ? block.vga_modes : block.ega_modes;
    long index = entry - table;
    if (kind == SHOW_MODE_UP) {
        // The index is tested first, so entry[1] is not read past the table's last slot; an entry
        // of width 0 ends the used part.
        if (index + 1 >= MODE_TABLE_SIZE || entry[1].width == 0)
            return false;
        ++entry;
    } else {
        if (index == 0 || (in_vga && !use_vga_modes))
            return false;
        --entry;
    }
    p.mode_entry = entry;
    p.mode_256 = in_vga;
    take_mode_entry(entry);
    return true;
}

// The far picture made by SHOW_TO_MEMORY goes on the screen in its mode and is released.
int16_t show_from_memory()
{
    PictureState& p = picture;
    call_video_bios(p.mode_ax, p.mode_bx, p.mode_cx, p.mode_dx);
    blank_display();
    load_palette();
    unblank_display();
    // The copy takes inclusive corners: a fitted width of 320 gives a right edge of 319. A size of
    // 0 copies nothing, but the block is still freed below.
    uint16_t right = uint16_t(p.fit_width ? p.fit_width - 1 : 0);
    uint16_t bottom = uint16_t(p.fit_height ? p.fit_height - 1 : 0);
    if (p.fit_width != 0 && p.fit_height != 0) {
        if (p.mode_256)
            copy_to_screen_256(p.picture_segment, 0, 0, 0, right, bottom);
        else
            draw_pixels_16(p.picture_segment, 0, 0, 0, right, bottom);
    }
    free_paragraphs(p.picture_segment);
    far_picture_held = false;
    return 0;
}

int16_t decode_picture(bool to_memory)
{
    PictureState& p = picture;
    if (uint16_t(p.pic_height) < p.max_lines)
        p.max_lines = uint16_t(p.pic_height);
    // Zoom survives only if the picture fits twice across the view: with a view of 640, a width of
    // 320 keeps it and 321 drops it.
    if (p.view_width / 2 < uint16_t(p.pic_width) || (p.mode_256 && slides_active))
        p.zoom = 0;
    // From here the view is counted in picture pixels, each two display pixels wide: 640 becomes
    // 320.
    if (p.zoom)
        p.view_width = int16_t(p.view_width >> 1);
    if (!to_memory)
        call_video_bios(p.mode_ax, p.mode_bx, p.mode_cx, p.mode_dx);
    // Must precede the decode, since set_up_output derives its plane limit and start bank check
    // from bank_limit.
    bank_limit = reachable_banks();
    int16_t result = decode_images(p.picture_segment, to_memory, p.fit_height, p.fit_width);
    far_picture_held = to_memory && result >= 0;
    return result;
}

// Chooses the mode and does what `kind` asks with the open file.
int16_t show_open_file(ShowKind kind, int16_t opened)
{
    PictureState& p = picture;
    bool from_vga = false;
    ModeEntry* chosen = choose_mode_entry(p.pic_width, p.pic_height, &from_vga);
    p.mode_256 = from_vga;
    p.dac_256 = 0;
    if (kind == SHOW_DIRECT)
        p.mode_entry = chosen;
    take_mode_entry(chosen);

    switch (kind) {
    case SHOW_DIRECT: p.picture_segment = DISPLAY_SEGMENT; return decode_picture(false);
    case SHOW_TO_MEMORY: {
        // One byte per pixel in 16-byte paragraphs, the extra one covering a remainder: 320 by 200
        // is 64000 bytes, giving 4000 + 1. The product is taken in 32 bits so that large pictures
        // reach the limit test below unwrapped.
        uint32_t paragraphs = (uint32_t(p.fit_width) * p.fit_height >> 4) + 1;
        uint16_t segment =
            paragraphs <= MAX_PARAGRAPHS ? alloc_paragraphs(uint16_t(paragraphs)) : 0;
        if (segment == 0)
            return ERR_FILE;
        p.picture_segment = segment;
        return decode_picture(true);
    }
    case SHOW_MODE_UP:
    case SHOW_MODE_DOWN:
        if (!move_mode_entry(kind))
            return opened; // the screen keeps its mode and picture
        p.picture_segment = DISPLAY_SEGMENT;
        return decode_picture(false);
    default: // SHOW_INFO
        return opened;
    }
}

} // namespace

int16_t show_picture(const char* path, ShowKind kind)
{
    PictureState& p = picture;
    p.first_image = 1;
    p.color_count = 0;
    if (kind == SHOW_FROM_MEMORY) {
        if (!far_picture_held)
            return ERR_FILE; // nothing decoded waits in far memory
        // No file is opened on this path; the mode is chosen from the size picture already holds.
        bool from_vga = false;
        ModeEntry* chosen = choose_mode_entry(p.pic_width, p.pic_height, &from_vga);
        p.mode_256 = from_vga;
        p.dac_256 = 0;
        take_mode_entry(chosen);
        return show_from_memory();
    }
    if (kind > SHOW_MODE_DOWN)
        return ERR_FILE;

    void* work_buffer = nullptr;
    if (kind != SHOW_INFO) {
        work_buffer = near_malloc(WORK_BUFFER_SIZE);
        if (!work_buffer)
            return ERR_FILE;
    }
    // A path that current_path cannot hold whole is refused rather than cut to another name.
    int16_t opened = GIF_OPEN_FAILED;
    if (strlen(path) < sizeof p.current_path) {
        snprintf(p.current_path, sizeof p.current_path, "%s", path);
        opened = open_gif(kind == SHOW_INFO);
    }
    int16_t result;
    if (opened == GIF_OPEN_FAILED)
        result = ERR_OPEN;
    else if (opened < 0)
        result = ERR_NOT_GIF;
    else
        result = show_open_file(kind, opened);
    // Refused paths and failed opens also arrive here, so close_gif runs for them too.
    close_gif();
    if (work_buffer)
        near_free(work_buffer);
    return result;
}

// Returns a pointer into `name` just past its last dot, so it lives no longer than `name`. "a.gif"
// gives "gif"; "a.jpeg" gives null, as its five characters from the dot exceed four, and so does a
// name whose only dot comes first.
const char* file_extension(const char* name)
{
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name || strlen(dot) > MAX_EXTENSION_TEXT)
        return nullptr;
    return dot + 1;
}
