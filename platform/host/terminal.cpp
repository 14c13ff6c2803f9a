// The terminal front end. Like the window, the screen is drawn only when the program asks for
// input or looks at the clock, and then only the cells that changed since the last drawing.
// The terminal is put back on every ending: close_terminal at the program's exit, and signal
// handlers (termination, hang-up, crashes) that restore it before the signal's own action.
#include "platform/host/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/display_output.h"
#include "platform/host/text_dump.h"
#include "platform/host/typed_keys.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t INPUT_CHUNK_SIZE = 256;   // bytes taken from the terminal at one read
constexpr size_t MAX_SEQUENCE_LENGTH = 32; // a sequence still open at this length is dropped
constexpr int ESC_TIMEOUT_MS = 50;         // the rest of a sequence comes sooner than this
constexpr int DEFAULT_COLUMNS = 80;        // when the terminal does not say
constexpr int DEFAULT_ROWS = 24;

// Alternate screen, cursor hidden, attributes reset, no wrap at the last column (a cell
// written there must not scroll the screen), screen cleared.
const char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[?7l\x1b[2J";
const char LEAVE_SEQUENCE[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Scan codes of the keys that arrive as escape sequences.
constexpr uint8_t SCAN_F1 = 0x3B;
constexpr uint8_t SCAN_F6 = 0x40;
constexpr uint8_t SCAN_ALT_F10 = 0x71;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_PAGE_UP = 0x49;
constexpr uint8_t SCAN_PAGE_DOWN = 0x51;

const int RESTORE_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr size_t RESTORE_SIGNAL_COUNT = sizeof RESTORE_SIGNALS / sizeof RESTORE_SIGNALS[0];

struct TerminalState {
    bool open = false;
    bool closed = false;
    int out = -1;          // the terminal: a copy of the standard output it was opened on
    int saved_stdout = -1; // the program's own output goes to `capture` meanwhile
    int saved_stderr = -1; // -1: standard error is no terminal and was left alone
    int capture = -1;
    struct termios saved_mode = {};
    struct termios raw_mode = {};
    struct sigaction old_actions[RESTORE_SIGNAL_COUNT] = {};
    struct sigaction old_winch = {}, old_tstp = {}, old_cont = {};
    std::string pending; // bytes of an escape sequence not yet complete
    TerminalFrame shown;
    uint64_t shown_generation = 0;
    bool shown_once = false;
};

TerminalState term;

// Set and read by the signal handlers as well.
volatile std::sig_atomic_t screen_taken = 0; // raw mode and the alternate screen are on
volatile std::sig_atomic_t redraw_noted = 0; // size changed or the program was continued

void write_all(int fd, const char* data, size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        count -= size_t(written);
    }
}

// The signal-safe part of restoring: modes, screen and cursor back as they were. The screen
// counts as taken until both are back, so that a signal arriving in between restores it again
// rather than leaving the terminal raw; doing it twice does no harm.
void leave_screen()
{
    if (!screen_taken)
        return;
    write_all(term.out, LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &term.saved_mode);
    screen_taken = 0;
}

void enter_screen()
{
    tcsetattr(STDIN_FILENO, TCSADRAIN, &term.raw_mode);
    write_all(term.out, ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
    screen_taken = 1;
    redraw_noted = 1;
}

// Points standard output and error back at the terminal and writes what the program printed
// while the screen was taken. Signal-safe.
void release_output()
{
    if (term.capture < 0)
        return;
    dup2(term.saved_stdout, STDOUT_FILENO);
    if (term.saved_stderr >= 0)
        dup2(term.saved_stderr, STDERR_FILENO);
    char chunk[INPUT_CHUNK_SIZE];
    off_t at = 0;
    for (;;) {
        ssize_t got = pread(term.capture, chunk, sizeof chunk, at);
        if (got <= 0)
            break;
        write_all(STDOUT_FILENO, chunk, size_t(got));
        at += got;
    }
    close(term.capture);
    term.capture = -1;
}

extern "C" void restore_and_resignal(int signal_number)
{
    leave_screen();
    release_output();
    // Installed with SA_RESETHAND: the default action follows once this handler returns.
    raise(signal_number);
}

extern "C" void note_resize(int)
{
    redraw_noted = 1;
}

// A stop request gives the terminal back while the program is stopped.
extern "C" void stop_with_terminal_back(int)
{
    bool taken = screen_taken;
    leave_screen();
    raise(SIGSTOP);
    if (taken)
        enter_screen();
}

// Continued after a stop this program did not see coming: the shell may have reset the modes.
extern "C" void retake_after_continue(int)
{
    if (screen_taken)
        enter_screen();
}

void install_handler(int signal_number, void (*handler)(int), int flags, struct sigaction* old)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, old);
}

void install_signal_handlers()
{
    for (size_t i = 0; i < RESTORE_SIGNAL_COUNT; ++i)
        install_handler(RESTORE_SIGNALS[i], restore_and_resignal, SA_RESETHAND,
                        &term.old_actions[i]);
    install_handler(SIGWINCH, note_resize, 0, &term.old_winch);
    install_handler(SIGTSTP, stop_with_terminal_back, 0, &term.old_tstp);
    install_handler(SIGCONT, retake_after_continue, 0, &term.old_cont);
}

void remove_signal_handlers()
{
    for (size_t i = 0; i < RESTORE_SIGNAL_COUNT; ++i)
        sigaction(RESTORE_SIGNALS[i], &term.old_actions[i], nullptr);
    sigaction(SIGWINCH, &term.old_winch, nullptr);
    sigaction(SIGTSTP, &term.old_tstp, nullptr);
    sigaction(SIGCONT, &term.old_cont, nullptr);
}

// The program's standard output (and error, when it is the terminal too) goes to a memory
// file while the screen is taken, so that its lines neither break the drawing nor vanish with
// the alternate screen.
void hold_back_output()
{
    int capture = memfd_create("lumo-output", MFD_CLOEXEC);
    if (capture < 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    term.capture = capture;
    term.saved_stdout = dup(STDOUT_FILENO);
    dup2(capture, STDOUT_FILENO);
    if (isatty(STDERR_FILENO)) {
        term.saved_stderr = dup(STDERR_FILENO);
        dup2(capture, STDERR_FILENO);
    }
}

void terminal_size(int& columns, int& rows)
{
    struct winsize size = {};
    columns = DEFAULT_COLUMNS;
    rows = DEFAULT_ROWS;
    if (ioctl(term.out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = std::min<int>(size.ws_col, MAX_FRAME_COLUMNS);
        rows = std::min<int>(size.ws_row, MAX_FRAME_ROWS);
    }
}

void present()
{
    int columns = 0, rows = 0;
    bool full = redraw_noted || !term.shown_once;
    redraw_noted = 0;
    terminal_size(columns, rows);
    if (columns != term.shown.columns || rows != term.shown.rows)
        full = true;
    uint64_t generation = screen_generation();
    if (!full && generation == term.shown_generation)
        return;
    TerminalFrame frame;
    build_terminal_frame(columns, rows, frame);
    std::string update = terminal_frame_update(full ? TerminalFrame{} : term.shown, frame);
    write_all(term.out, update.data(), update.size());
    term.shown = std::move(frame);
    term.shown_generation = generation;
    term.shown_once = true;
}

void queue_keys(const std::string& keys)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0 && i + 1 < keys.size())
            queue_typed_extended(uint8_t(keys[++i]));
        else
            queue_typed_key(uint8_t(keys[i]));
    }
}

// Waits up to ms for bytes from the terminal and appends what is there to `pending`. False
// when nothing came.
bool read_terminal(int ms)
{
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, 1, ms);
    if (ready <= 0)
        return false;
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        term.closed = true;
        return false;
    }
    char chunk[INPUT_CHUNK_SIZE];
    ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got == 0) // readable, yet nothing to read: the line hung up
        term.closed = true;
    if (got <= 0)
        return false;
    term.pending.append(chunk, size_t(got));
    return true;
}

// Decodes what has arrived; a sequence cut short gets a short time to be completed.
void take_input(int ms)
{
    if (!read_terminal(ms) && term.pending.empty())
        return;
    std::string keys;
    decode_terminal_input(term.pending, false, keys);
    while (!term.pending.empty() && term.pending.size() <= MAX_SEQUENCE_LENGTH &&
           read_terminal(ESC_TIMEOUT_MS))
        decode_terminal_input(term.pending, false, keys);
    decode_terminal_input(term.pending, true, keys);
    queue_keys(keys);
}

void plain_key(uint8_t byte, std::string& keys)
{
    if (byte >= 0x80) // bytes of UTF-8 characters: the window drops them too
        return;
    if (byte == 0x7F) // Backspace sends DEL
        byte = 0x08;
    else if (byte == 0x0A)
        byte = 0x0D;
    keys += char(byte);
}

void extended_key(uint8_t scan, std::string& keys)
{
    keys += '\0';
    keys += char(scan);
}

bool alt_modifier(int modifier)
{
    return modifier >= 2 && ((modifier - 1) & 2) != 0;
}

// CSI final byte with its first two parameters (1 when left out).
void csi_key(char final, int first, int second, std::string& keys)
{
    switch (final) {
    case 'A': return extended_key(SCAN_UP, keys);
    case 'B': return extended_key(SCAN_DOWN, keys);
    case 'C': return extended_key(SCAN_RIGHT, keys);
    case 'D': return extended_key(SCAN_LEFT, keys);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return extended_key(uint8_t(SCAN_F1 + (final - 'P')), keys);
    case '~': break;
    default: return;
    }
    if (first == 5)
        extended_key(SCAN_PAGE_UP, keys);
    else if (first == 6)
        extended_key(SCAN_PAGE_DOWN, keys);
    else if (first >= 11 && first <= 15)
        extended_key(uint8_t(SCAN_F1 + (first - 11)), keys);
    else if (first == 21 && alt_modifier(second))
        extended_key(SCAN_ALT_F10, keys);
    else if (first >= 17 && first <= 21)
        extended_key(uint8_t(SCAN_F6 + (first - 17)), keys);
}

void ss3_key(char final, std::string& keys)
{
    if (final >= 'A' && final <= 'D')
        csi_key(final, 1, 1, keys);
    else if (final >= 'P' && final <= 'S')
        extended_key(uint8_t(SCAN_F1 + (final - 'P')), keys);
    else if (final == 'M') // keypad Enter
        keys += '\x0D';
}

// An escape sequence at s[at] (s[at] is ESC): bytes it takes, or 0 when it is cut short.
size_t escape_sequence(const std::string& s, size_t at, std::string& keys)
{
    if (at + 1 >= s.size())
        return 0;
    char introducer = s[at + 1];
    if (introducer != '[' && introducer != 'O') { // Esc typed before another key
        keys += char(ESC);
        return 1;
    }
    size_t i = at + 2;
    if (introducer == '[' && i < s.size() && s[i] == '[') { // the Linux console's F1-F5
        if (i + 1 >= s.size())
            return 0;
        char f = s[i + 1];
        if (f >= 'A' && f <= 'E')
            extended_key(uint8_t(SCAN_F1 + (f - 'A')), keys);
        return i + 2 - at;
    }
    int params[2] = {0, 0};
    size_t param = 0;
    for (; i < s.size(); ++i) {
        uint8_t b = uint8_t(s[i]);
        if (b >= '0' && b <= '9') {
            if (param < 2 && params[param] < 1000)
                params[param] = params[param] * 10 + (b - '0');
        } else if (b == ';') {
            ++param;
        } else if (b >= 0x20 && b <= 0x3F) {
            continue; // other parameter and intermediate bytes
        } else if (b >= 0x40 && b <= 0x7E) {
            int first = params[0] ? params[0] : 1;
            int second = params[1] ? params[1] : 1;
            if (introducer == '[')
                csi_key(char(b), first, second, keys);
            else
                ss3_key(char(b), keys);
            return i + 1 - at;
        } else {
            return i - at; // a control byte breaks the sequence off; it is read as itself
        }
    }
    return 0;
}

// As DOS leaves its text screen under the prompt: the rows the program wrote stay on the
// terminal's normal screen, before what it printed to its standard output.
void print_last_text_screen()
{
    std::string lines = last_text_screen_lines();
    write_all(term.out, lines.data(), lines.size());
}

} // namespace

void decode_terminal_input(std::string& pending, bool final_call, std::string& keys)
{
    size_t i = 0;
    while (i < pending.size()) {
        uint8_t byte = uint8_t(pending[i]);
        if (byte != ESC) {
            plain_key(byte, keys);
            ++i;
            continue;
        }
        size_t used = escape_sequence(pending, i, keys);
        if (used == 0) {
            if (!final_call)
                break;
            if (i + 1 == pending.size()) // nothing followed in time: the Esc key itself
                keys += char(ESC);
            i = pending.size(); // a sequence left unfinished is dropped
            break;
        }
        i += used;
    }
    pending.erase(0, i);
}

namespace {

// Standard input and output are both a terminal, so that open_terminal can take them.
bool terminal_available()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// Puts the terminal back as it was found (modes, screen, cursor), prints the last text
// screen's rows there (text_screen_lines) and writes out what the program printed meanwhile.
// Does nothing when the terminal is not open.
void close_terminal()
{
    if (!term.open)
        return;
    std::fflush(stdout); // text still buffered joins what was held back, in order
    std::fflush(stderr);
    leave_screen();
    if (!term.closed && text_mode_active())
        print_last_text_screen();
    release_output();
    remove_signal_handlers();
    if (term.saved_stdout >= 0)
        close(term.saved_stdout);
    if (term.saved_stderr >= 0)
        close(term.saved_stderr);
    close(term.out);
    term = TerminalState{};
    drop_typed_keys();
    redraw_noted = 0;
}

// Takes over the terminal: raw mode, the alternate screen, cursor hidden, restore handlers
// for every way of ending. The program's own standard output and error are held back while
// the terminal is open and written out when it is restored.
bool open_terminal(const FrontEndOptions&, std::string& why)
{
    close_terminal();
    if (!terminal_available()) {
        why = "standard input and output must be a terminal";
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &term.saved_mode) != 0) {
        why = "the terminal's modes cannot be read";
        return false;
    }
    term.out = dup(STDOUT_FILENO);
    if (term.out < 0) {
        why = "standard output cannot be copied";
        return false;
    }
    // Raw input: no echo, no line editing, no signals from the keys (Ctrl-C arrives as 03h),
    // reads that return at once with what is there; output passed as it is.
    term.raw_mode = term.saved_mode;
    cfmakeraw(&term.raw_mode);
    term.raw_mode.c_cc[VMIN] = 0;
    term.raw_mode.c_cc[VTIME] = 0;
    term.open = true;
    install_signal_handlers();
    hold_back_output();
    enter_screen();
    present();
    return true;
}

void terminal_pump()
{
    take_input(0);
    present();
}

void terminal_wait(uint32_t ms)
{
    uint8_t key = 0;
    if (!term.closed && typed_key(key) == KEY_NONE && !redraw_noted)
        take_input(int(ms)); // a signal (a size change) ends the wait early
    terminal_pump();
}

bool terminal_closed()
{
    return term.closed;
}

// A text screen needs no wait: it stays on the terminal's screen when it is restored.
bool terminal_show_ended()
{
    if (text_mode_active())
        return false;
    drop_typed_keys();
    term.pending.clear();
    return true;
}

uint64_t terminal_now_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

} // namespace

// Standard input and output, taken over; the keys are the typed-key queue's.
const FrontEnd TERMINAL_FRONT_END = {
    "terminal",     terminal_available, open_terminal,       close_terminal,  terminal_pump,
    terminal_wait,  terminal_now_ms,    real_date_time,      terminal_closed, typed_key,
    take_typed_key, take_typed_ctrl_c,  terminal_show_ended, LIVE_PACE,
};
