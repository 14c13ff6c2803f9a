// The converter's knowledge of the program it drives, kept apart from the forking, scheduling
// and placing of files: the save keys of each format and the questions they answer, the
// program's mode choice (which entry of the configuration block's tables the program shows a
// picture in, which entry holds a picture whole), the menu keys that select and lock an entry,
// a board of a supported chip set to run on where the configured one has no 256-colour mode
// for the picture, and the command line and key script of one picture's run. The host may not
// include the program's folders, so the rules of the start mode are repeated here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// A format the program saves in, as the converter offers it.
struct SaveFormat {
    const char* name;
    const char* other_name; // "" when there is none
    const char* keys;       // the save key, then the answer to the question some modes ask
    std::vector<std::string> extensions;
    bool writes_every_extension; // else one of them, chosen by the mode and the picture's size
    bool needs_ega_paint_mode;   // a 16-colour mode of at most 480 lines
    const char* about;
};

// Every format the converter offers, with the program's keys that save in it.
extern const std::vector<SaveFormat> SAVE_FORMATS;

constexpr int EGA_PAINT_MAX_LINES = 480; // what the EGA Paint writer takes
constexpr int MESSAGE_ROW = 22;          // the menu's message line

// The keys of a run after the menu keys that choose its mode: Enter views the one picture the
// menu lists, {mode:} reports the mode it is shown in, the format's keys save it, {text:}
// reports the screen's text, and Esc twice leaves the viewer and the menu. Both reports go to
// report_file.
std::string run_keys(const std::string& mode_keys, const std::string& format_keys,
                     const std::string& report_file);

// The command line of one picture's run: program headless with the keys, its menu over every
// file of picture_dir (a DOS directory, "P\\"), and the program's /9 (GIF89a read as GIF87a)
// unless gif87.
std::vector<std::string> run_command_line(const std::string& program, const std::string& keys,
                                          const std::string& picture_dir, bool gif87);
