// Console services and the end of the program.
#pragma once
#include <cstdint>

struct Regs;

void dos_read_key(Regs& r);      // 08h: AL the key, no echo; 03h enters the Ctrl-C handler
void dos_key_available(Regs& r); // 0Bh: AL FFh when a key waits, else 00h
void dos_print_string(Regs& r);  // 09h: data a "$"-terminated string, to standard output
void dos_print_char(Regs& r);    // 02h: DL to standard output
void dos_terminate(Regs& r);     // 4Ch: AL the return code

// Ends the host process: stdout flushed, the host shut down (the --shot PNG, the window, the
// terminal), then the exit with code, or with the host's code for a shot or dump that could
// not be written.
[[noreturn]] void end_program(int code);
