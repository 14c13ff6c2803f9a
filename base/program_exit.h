// The interrupt handlers and the common exit routine.
#pragma once
#include <cstdint>

// Return codes of the endings whose code the program chooses itself.
constexpr uint8_t EXIT_NORMAL = 0;
constexpr uint8_t EXIT_AFTER_HELP = 0;         // "/?" shows the help screen and ends
constexpr uint8_t EXIT_AFTER_CTRL_C = 1;       // Ctrl-C or Ctrl-Break
constexpr uint8_t EXIT_CRITICAL_ERROR = 2;     // a DOS critical error (disk not ready)
constexpr uint8_t EXIT_NO_FILES = 3;           // the menu found no file to show
constexpr uint8_t EXIT_SLIDE_FILE_MISSING = 4; // the slide command file cannot be opened
constexpr uint8_t EXIT_ARGUMENT_REFUSED = 5;   // an argument too long, or too many "/EGA"
constexpr int EXIT_NO_ADAPTER = -1;            // library exit code: DOS reports 255

// Set by work that must not be left half done when a handler ends the program: a save sets
// abandon_save from writer_begin to writer_end. Null otherwise. Both handlers call it first.
extern void (*abandon_work)();

void install_handlers();
// exit_program puts the two vectors and the cursor back, then ends through DOS: main, the
// handlers, the help screen, "No files found" and a missing slide file end here. The run-time
// library's exit (library_exit) skips those steps and leaves the screen as it is: the adapter
// test, "/C", a refused switch, "/R", the menu's memory failure and a writer's failed header.
[[noreturn]] void exit_program(uint8_t code);
void ctrl_c_handler();
void critical_error_handler();
