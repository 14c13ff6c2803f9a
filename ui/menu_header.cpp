/*
 * Writes the two header rows of the menu: the memory size, board name and mode family on row 0,
 * and the available modes with the selected one highlighted on row 1. Drawing and measuring share
 * one formatter, so the length used to place the title matches what is on the screen.
 */
#include "ui/menu_header.h"

#include <cstdio>
#include <cstring>

#include "base/mode_config.h"
#include "base/text_services.h"

static const int HEADER_TEXT_SIZE = 80;
static const int MODE_COLUMN_STEP = 14; // columns between the modes on header row 1

static const uint8_t ATTR_HEADER = 4;
static const uint8_t ATTR_SELECTED_MODE = 10;
static const uint8_t ATTR_OTHER_MODE = 1;
static const uint8_t ATTR_BLANK = 6; // as a cleared text screen has it
static const int SCREEN_COLUMNS = 80;

static int format_board_line(char* text, int size)
{
    const ModeStructures& block = mode_structures;
    // Banks count 64K each, so 8 gives "512K". The precision limits the name to its array.
    int length = snprintf(text, size_t(size), "%luK %.*s %s", (unsigned long)block.banks * 64,
                          bounded_length(block.board_name, sizeof block.board_name),
                          block.board_name, use_vga_modes ? "VGA" : "EGA");
    // snprintf reports the uncut length; the cap returns the columns really used.
    return length < size ? length : size - 1;
}

int board_line_length()
{
    char text[HEADER_TEXT_SIZE];
    return format_board_line(text, sizeof text);
}

void draw_mode_header()
{
    char text[HEADER_TEXT_SIZE];
    const ModeStructures& block = mode_structures;
    format_board_line(text, sizeof text);
    write_text(0, 0, ATTR_HEADER, text);
    // Written when locked but not erased otherwise, so the caller clears the screen after
    // unlocking.
    if (lock_mode)
        write_text(0, 70, ATTR_HEADER, "LOCK");

    // The mode row is cleared first, so that a shorter table leaves no ends of a longer one.
    char blanks[SCREEN_COLUMNS + 1];
    memset(blanks, ' ', SCREEN_COLUMNS);
    blanks[SCREEN_COLUMNS] = 0;
    write_text(1, 0, ATTR_BLANK, blanks);
    const ModeEntry* table = use_vga_modes ? block.vga_modes : block.ega_modes;
    int selected = use_vga_modes ? vga_index : ega_index;
    int column = 0;
    for (int i = 0; i < MODE_TABLE_SIZE; i++) {
        // Empty slots take no column, while i stays the table index that selected is compared
        // with.
        if (table[i].width == 0)
            continue;
        snprintf(text, sizeof text, "%ux%ux%u", table[i].width, table[i].height, table[i].colors);
        write_text(1, uint16_t(column), i == selected ? ATTR_SELECTED_MODE : ATTR_OTHER_MODE, text);
        column += MODE_COLUMN_STEP;
    }
}
