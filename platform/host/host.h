// The seam between the DOS console and clock and the front end in use (front_end.h: the SDL
// window, the terminal, headless mode or the web page), and the host's words and exits. Called
// by platform/dos_console.cpp, dos_clock.cpp, dos_vectors.cpp, vga_font.cpp, machine.cpp and
// startup.cpp.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/front_end.h"
#include "platform/host/key_script.h"

// Headless, virtual time at its fixed start, no script, no --shot, the front end in use closed.
void reset_host();

// Replaces the pending script items; their time starts at the program's next clock reading
// or look for a key.
void host_set_script(const std::deque<ScriptItem>& items);

// Called by start_machine as it picks a front end: this build's front end of that name
// ("window", "terminal", "headless"), or null when it has none.
const FrontEnd* host_front_end(const std::string& name);

// Closes the front end in use and opens `front` in its place; false with a reason when it
// cannot be opened, and headless then. The keys of a window or a terminal follow the script's.
bool host_open_front_end(const FrontEnd& front, const FrontEndOptions& options, std::string& why);

// The --shot file written by host_shutdown.
void host_set_exit_shot(const std::string& file);

// Whether host_shutdown lets the last screen linger (the default; --no-linger turns it off).
void host_set_linger(bool linger);

// At the program's end: writes the --shot PNG; lets the last screen linger, when it holds
// anything, until a key, the window's close or SIGINT (the window, titled as ended, or a
// graphics screen in the terminal); closes the window and restores the terminal, which is left
// showing the last text screen's rows. Called again, it has nothing left to do.
void host_shutdown();

// The process's exit code once the program has ended with program_code and host_shutdown has
// run: HOST_OUTPUT_FAILED (sysexits' "cannot create") when a --shot, {shot:}, {text:} or
// {attrs:} file could not be written (each said so on standard error), else program_code.
constexpr int HOST_OUTPUT_FAILED = 73;
int host_exit_code(int program_code);

// DOS 0Bh: fires script actions due, shows the screen, says whether a key waits (not taking
// it). KEY_BREAK when the Ctrl-C path is to be taken (a headless script used up, a window
// closed, the terminal hung up). A poll without a key lets 10 ms of virtual time pass, or sleeps a
// few ms.
KeyState host_peek_key(uint8_t& key);

// DOS 08h: waits for a key, sleeping, and takes it; or KEY_BREAK as above. KEY_NONE when a
// break was noted during the wait (see host_break_noted), so that the machine can take it; the
// machine calls again when it does not.
KeyState host_read_key(uint8_t& key);

// DOS 2Ah and 2Ch: the local date and time. Headless: virtual time, 10 ms later at each call,
// so that a script's wait ends while the program only reads the clock, as it would in real time.
// False when the window was closed or the terminal hung up: a delay loop reads only the clock,
// so the machine takes the Ctrl-C path there.
bool host_clock(HostTime& time);

// The host's words to its user, `text` as it is on standard error: the start-up's refusals,
// DOS's Ctrl-C and critical-error lines, a console font that cannot be read.
void host_report(const std::string& text);

// The help and the version on standard output.
void host_print(const std::string& text);

// Ends the process with `code`, what the C library holds written out; host_shutdown runs on the
// way when host_shut_down_at_exit has been called.
[[noreturn]] void host_exit(int code);

// Called by start_machine: host_shutdown runs at the process's exit, whichever path ends it.
void host_shut_down_at_exit();

// The program's end: standard output flushed, the host shut down (the --shot PNG, the window,
// the terminal), then the exit with host_exit_code(program_code).
[[noreturn]] void host_end_program(int program_code);

// Called by start_machine: from now on SIGINT (the host's Ctrl-C, a kill -INT) is only noted.
void host_catch_break();

// Whether a SIGINT was noted and not taken yet. DOS asks at each call and in each key wait
// (check_break in platform/dos_vectors.cpp) and enters its Ctrl-C handler while interrupts are
// enabled; until then the break stays noted.
bool host_break_noted();

// DOS 3Fh, a file read, which may come thousands of times in one long decode: notes a break,
// as SIGINT would be, when a Ctrl-C is the script's next key or was typed at the window or the
// terminal (taken with the keys typed before it), or the window was closed or the terminal hung
// up. The window and the terminal are looked at, and their screen shown, at most every 50 ms.
void host_poll_break();

// Called by the machine as it takes the noted break.
void host_clear_break();
