// The converter's knowledge of the program's mode choice: which entry of the configuration
// block's tables the program shows a picture in, which entry holds a picture whole, the menu
// keys that select and lock an entry, and a board of a supported chip set to run on where the
// configured one has no 256-colour mode for the picture.
#pragma once
#include <cstdint>
#include <string>

#include "platform/mode_block.h"

// Where a picture is shown: an entry of one table of a block.
struct ModeChoice {
    bool vga_table = true; // the 256-colour table, else the 16-colour one
    int index = -1;        // -1: none
};

// The index of the mode of that size in one table, or -1 when the table has none that F6 can
// reach (it stops at the first entry not in use).
int reachable_entry(const ModeEntry* table, int width, int height);

// The scan lines of a picture that the entry's mode holds in the board's display memory.
uint32_t lines_held(const ModeStructures& block, bool vga_table, const ModeEntry& entry);

// Whether the entry shows a picture of that logical screen whole.
bool holds_whole(const ModeStructures& block, bool vga_table, const ModeEntry& entry,
                 uint16_t width, uint16_t height);

// The entry the program, started on a VGA, shows the picture in when no mode is locked.
int program_selection(const ModeStructures& block, bool vga_table, uint16_t width, uint16_t height);

// The smallest entry of the table (by the pixels of its screen) that holds the picture whole,
// or -1.
int smallest_whole_entry(const ModeStructures& block, bool vga_table, uint16_t width,
                         uint16_t height);

// A board of a supported chip set with more display memory and larger 256-colour modes than
// the stored block's, and the words its name is given in a report.
extern const ModeStructures LARGER_BOARD;
extern const char LARGER_BOARD_NOTE[];

// The menu keys that select the entry and lock it: F4 for the 16-colour table (the program
// starts on the 256-colour one), F5 down to the table's first entry, F6 up to the entry, F7.
std::string keys_for_entry(const ModeChoice& choice);

// "640x480x256": the entry as the program's mode report shows it.
std::string entry_name(const ModeEntry& entry, bool vga_table);
