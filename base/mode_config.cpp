/*
 * Holds the table of screen modes and the state that picks one entry from it. init_mode_selection
 * sets the starting choice, "/EGA" specs then overwrite entries of the 16-colour table, and the
 * toggle and size functions move the choice. choose_mode_entry hands out a pointer into the table
 * itself, so a later change to that entry shows through it. A width of 0 marks an entry as unused.
 */
#include "base/mode_config.h"

#include <cstdio>
#include <cstring>

#include "base/program_exit.h"
#include "platform/runtime_library.h"

// The block is edited in the program file by hand, so it stays ordinary initialised data in one
// piece: non-const, so that it lands in the writable data section exactly as laid out here.
ModeStructures mode_structures = {
    "Mode Structures",
    "ORCHID DESIGNER",
    "TSENG",
    8,
    {
        {1, 1, 0x0013, 0, 0, 0, 320, 200, 256},
        {1, 1, 0x002D, 0, 0, 0, 640, 350, 256},
        {1, 1, 0x002E, 0, 0, 0, 640, 480, 256},
        {1, 1, 0x0030, 0, 0, 0, 800, 600, 256},
    },
    {
        {0, 0, 0x0010, 0, 0, 0, 640, 350, 16},
        {0, 0, 0x0012, 0, 0, 0, 640, 480, 16},
        {0, 1, 0x0029, 0, 0, 0, 800, 600, 16},
        {0, 1, 0x0037, 0, 0, 0, 1024, 768, 16},
    },
};

ChipSet chip_set = CHIP_TSENG;
uint8_t current_bank = 0;
bool vga_present = false;
bool use_vga_modes = false;
uint8_t vga_index = 0;
uint8_t ega_index = 0;
bool lock_mode = false;
uint16_t ega_spec_index = FIRST_EGA_SPEC_INDEX;

static const int LINE_TEXT_SIZE = 80;
static const uint16_t TALLEST_START_MODE = 480;
static const uint16_t SMALL_PICTURE_WIDTH = 320; // pictures that fit the first 256-colour mode
static const uint16_t SMALL_PICTURE_HEIGHT = 200;

uint16_t reachable_banks()
{
    uint16_t banks = mode_structures.banks;
    return banks < chip_set_banks(chip_set) ? banks : chip_set_banks(chip_set);
}

void init_mode_selection()
{
    chip_set = chip_set_from_name(mode_structures.chip_name, sizeof mode_structures.chip_name);
    current_bank = 0;
    lock_mode = false;
    ega_spec_index = FIRST_EGA_SPEC_INDEX;
    vga_index = 0;
    // Searches from the last entry down for a height of 1 to 480. In the stored table 600 is
    // passed over and entry 2, 640x480, is taken; with no match the index stays 0.
    for (int i = MODE_TABLE_SIZE - 1; i >= 1; i--) {
        uint16_t height = mode_structures.vga_modes[i].height;
        if (height != 0 && height <= TALLEST_START_MODE) {
            vga_index = uint8_t(i);
            break;
        }
    }
}

static void list_table(const char* title, const ModeEntry* table, int colors)
{
    char line[LINE_TEXT_SIZE];
    console_print(title);
    for (int i = 0; i < MODE_TABLE_SIZE; i++) {
        if (table[i].width == 0)
            continue;
        snprintf(line, sizeof line, "%ux%ux%d, ", table[i].width, table[i].height, colors);
        console_print(line);
    }
    console_print("\n");
}

void list_configuration()
{
    char line[2 * LINE_TEXT_SIZE + 40];
    const ModeStructures& block = mode_structures;
    // The precision limits each name to its field, so a name that fills the field needs no
    // terminating zero. A bank is 64K: 8 banks print as 512K.
    snprintf(line, sizeof line,
             "Current board is %.*s using the %.*s chip set\n"
             "with %u banks (%luK) of display memory.\n",
             bounded_length(block.board_name, sizeof block.board_name), block.board_name,
             bounded_length(block.chip_name, sizeof block.chip_name), block.chip_name, block.banks,
             (unsigned long)block.banks * 64);
    console_print(line);
    list_table("VGA Modes: ", block.vga_modes, 256);
    list_table("EGA Modes: ", block.ega_modes, 16);
    library_exit(0);
}

static bool is_hex_digit(char c)
{
    return c >= 'A' && c <= 'F';
}

// Reads up to the next comma or the end, and the value wraps at 16 bits. "0X29,0" gives 2 * 16 + 9
// = 41. The prefix counts only at the very start and in upper case.
uint16_t read_spec_number(const char* text)
{
    uint16_t value = 0;
    uint16_t base = 10;
    if (text[0] == '0' && text[1] == 'X') {
        base = 16;
        text += 2;
    }
    // Letters A to F count as digits in base 10 too; anything else but a digit is passed over.
    for (; *text != 0 && *text != ','; text++) {
        char c = *text;
        if (c >= '0' && c <= '9')
            value = uint16_t(value * base + (c - '0'));
        else if (is_hex_digit(c))
            value = uint16_t(value * base + (c - 'A' + 10));
    }
    return value;
}

[[noreturn]] static void mode_spec_error()
{
    console_print_line("Video mode spec error");
    library_exit(0);
}

void read_mode_spec(const char* text)
{
    // Must come before the entry is touched, since the index would otherwise run past the table.
    if (ega_spec_index >= MODE_TABLE_SIZE) {
        console_print_line("Too many video mode specs: at most 8 /EGA switches");
        library_exit(EXIT_ARGUMENT_REFUSED);
    }
    for (int letter = 0; letter < 3 && *text != 0; letter++)
        text++; // past "EGA"
    // The first spec drops the stored entries from 2 on, while 0 and 1 stay. A later spec clears
    // only from its own index, so earlier specs survive.
    for (int i = ega_spec_index; i < MODE_TABLE_SIZE; i++)
        mode_structures.ega_modes[i].width = 0;
    ModeEntry& entry = mode_structures.ega_modes[ega_spec_index];
    entry.width = read_spec_number(text);
    const char* comma = strchr(text, ',');
    if (comma == nullptr)
        mode_spec_error();
    entry.height = read_spec_number(comma + 1);
    comma = strchr(comma + 1, ',');
    if (comma == nullptr)
        mode_spec_error();
    // Width, height and AX are required, BX is optional and defaults to 0. The entry's other
    // fields keep what the table held.
    entry.reg_ax = read_spec_number(comma + 1);
    comma = strchr(comma + 1, ',');
    entry.reg_bx = comma == nullptr ? 0 : read_spec_number(comma + 1);
    ega_spec_index++;
}

static ModeEntry* selected_entry(bool* from_vga_table)
{
    *from_vga_table = use_vga_modes;
    if (use_vga_modes)
        return &mode_structures.vga_modes[vga_index];
    return &mode_structures.ega_modes[ega_index];
}

ModeEntry* choose_mode_entry(int16_t pic_width, int16_t pic_height, bool* from_vga_table)
{
    // Small pictures always get the first 256-colour mode unless the size is locked. The sizes
    // are the header's unsigned 16-bit values, so one above 32767 is never small.
    if (!lock_mode && use_vga_modes && uint16_t(pic_width) <= SMALL_PICTURE_WIDTH &&
        uint16_t(pic_height) <= SMALL_PICTURE_HEIGHT) {
        *from_vga_table = true;
        return &mode_structures.vga_modes[0];
    }
    return selected_entry(from_vga_table);
}

void toggle_vga_ega()
{
    // Without a VGA the result is false whatever the current setting, so the 16-colour table stays
    // in use.
    use_vga_modes = !use_vga_modes && vga_present;
}

// Returns a reference, so a caller's step changes the active table's index; the other table's
// index is kept for when the user toggles back.
static uint8_t& selected_index()
{
    return use_vga_modes ? vga_index : ega_index;
}

void next_lower_size()
{
    uint8_t& index = selected_index();
    if (index > 0)
        index--;
}

void next_higher_size()
{
    const ModeEntry* table = use_vga_modes ? mode_structures.vga_modes : mode_structures.ega_modes;
    uint8_t& index = selected_index();
    // Stops at the table's end or before the first unused entry, so stepping up never selects a
    // width of 0.
    if (index + 1 < MODE_TABLE_SIZE && table[index + 1].width != 0)
        index++;
}

void toggle_lock()
{
    lock_mode = !lock_mode;
}
