/*
 * Draws the help screen and turns status codes into a one-line message, both written straight to
 * the text screen. Help either ends the program or leaves the screen up for the caller. Messages
 * are built in a buffer of MESSAGE_SIZE bytes, and a long file name is shortened to fit it.
 */
#include "base/messages.h"

#include <cstdio>
#include <cstring>

#include "base/program_exit.h"
#include "base/text_services.h"

static const int HELP_ROWS = 25;
static const int LAST_HELP_EXIT_ROW = 23; // "/?" draws rows 0 to 23 and ends below them
static const uint8_t ATTR_HELP = 6;
static const uint8_t ATTR_MESSAGE = 4;
static const uint16_t MESSAGE_ROW = 22;

// Indexed by screen row, so the order is the layout. Fewer than HELP_ROWS strings would leave null
// pointers at the end, and a line has 80 columns at most.
static const char* const HELP_LINES[HELP_ROWS] = {
    "               lumo, a GIF87a picture viewer made by the lumo project",
    "Defaults:  Current directory for path, GIF for pic file and SLD for slide file.",
    "lumo [path\\][filename][.ext] [/r] [/e] [/9].",
    "lumo [path][\\filespec] [/e] [/9]= menu of files in path meeting filespec.",
    "lumo /@[path\\]filename[.ext] [/9] = do a slide show from commands in filename.",
    "lumo /c  gives current configuration.  /9 also reads GIF89a files as GIF87a.",
    "Menu commands: (others at bottom of menu)",
    "    Up, down, right, left arrow keys move cursor, ESCape returns to DOS.",
    "    Spacebar marks/unmarks files for viewing.",
    "    Enter views marked files in order marked, or single file if none marked.",
    "    Alphanumeric key jumps to next file starting with key letter or number.",
    "Commands while viewing: ",
    "    If <= screen width / 2, 2 gives double size pic, 1 gives normal pic.",
    "    If longer than screen, PgUp/PgDn and up/down arrow keys scroll picture.",
    "    C makes a Dr Halo cut and pal file with exts CUT & PAL.",
    "    D makes a Deluxe Paint 2 (IFF) file with ext LBM.",
    "    G or I make a GIF file with extension GIF; I gives interlaced.",
    "    P makes a PC Paint/Pictor (selectable for EGA) file with extension PIC.",
    "    R makes a RIX/EGA Paint (selectable for EGA) file with ext SCx.",
    "    T makes a Targa 16 file with ext TGA.",
    "    Z makes a ZSoft (PC Paintbrush) file with ext PCX.",
    "    Enter views next marked file, or ends viewing if last file.",
    "    F1-F10 adjust brightness, contrast, and color of current picture.",
    "    Alt-F10 restores original palette.",
    "                      Press any key to return",
};

// With exit_after set the call does not return, and row 24 stays free because its "Press any key"
// line makes sense only when the program goes on.
void show_help(bool exit_after)
{
    clear_text_screen();
    for (int row = 0; row <= LAST_HELP_EXIT_ROW; row++)
        write_text(uint16_t(row), 0, ATTR_HELP, HELP_LINES[row]);
    if (exit_after) {
        // DOS's prompt then follows the last help line.
        set_cursor(LAST_HELP_EXIT_ROW, 70);
        exit_program(EXIT_AFTER_HELP);
    }
    write_text(HELP_ROWS - 1, 0, ATTR_HELP, HELP_LINES[HELP_ROWS - 1]);
}

static const char ELLIPSIS[] = "...";

// A message with the file name in it: when the whole would not fit the buffer, the name loses
// its front (marked "...") so that the message's own words and the name's end stay readable.
static void format_with_name(char* message, const char* format, const char* name)
{
    int fixed = int(strlen(format)) - 2; // the format without its "%s"
    int room = MESSAGE_SIZE - 1 - fixed;
    int length = int(strlen(name));
    if (length <= room) {
        snprintf(message, MESSAGE_SIZE, format, name);
        return;
    }
    char shortened[MESSAGE_SIZE];
    snprintf(shortened, sizeof shortened, "%s%s", ELLIPSIS,
             name + length - (room - int(sizeof ELLIPSIS - 1)));
    snprintf(message, MESSAGE_SIZE, format, shortened);
}

int16_t report_status(int16_t status, bool text_mode_first, const char* name)
{
    // Setting the mode clears the screen, so it has to happen before the message is written.
    if (text_mode_first)
        call_video_bios(3, 0, 0, 0);
    // Both strlen and "%s" need a real string.
    if (name == nullptr)
        name = "";
    char message[MESSAGE_SIZE];
    switch (status) {
    case ERR_OPEN: format_with_name(message, "Can't open %s", name); break;
    case ERR_NOT_GIF: format_with_name(message, "%s is not a valid GIF file", name); break;
    case ERR_FILE: snprintf(message, sizeof message, "File error"); break;
    case ERR_OUTPUT:
        snprintf(message, sizeof message, "Can't open output file, disk may be full");
        break;
    case ERR_MEMORY: snprintf(message, sizeof message, "Not enough memory"); break;
    // The cast to 16 bits keeps a negative code at four digits: -6 prints as FFFA, not FFFFFFFA.
    default: snprintf(message, sizeof message, "Bad code=%X in file", unsigned(uint16_t(status)));
    }
    write_text(MESSAGE_ROW, 0, ATTR_MESSAGE, message);
    // The result is 0 for every status, so it does not tell which message was shown.
    return 0;
}
