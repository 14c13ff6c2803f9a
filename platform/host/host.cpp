// Console input and the clock for every front end. The key script comes first; in the window
// and the terminal the keyboard's keys follow it, headless a used-up script takes the Ctrl-C
// path.
#include "platform/host/host.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <csignal>

#include "platform/display_output.h"
#include "platform/host/headless.h"
#include "platform/host/screenshot.h"
#include "platform/host/terminal.h"
#include "platform/host/text_dump.h"
#include "platform/host/typed_keys.h"
#include "platform/host/window.h"

namespace {

constexpr uint64_t POLL_VIRTUAL_MS = 10;    // virtual time that passes at an idle poll
constexpr uint32_t POLL_SLEEP_MS = 5;       // real sleep of an idle poll in window or terminal
constexpr uint32_t CLOCK_SLEEP_MS = 2;      // a clock poll sleeps too, so a delay loop never spins
constexpr uint32_t KEY_WAIT_SLICE_MS = 100; // a key wait wakes this often to look at SIGINT
constexpr uint64_t BREAK_POLL_MS = 50;      // file reads look at the keyboard this often

// The script keeps its own time line on the program's clock: a wait counts from the moment the
// item before it was done (a key taken, an action's or a wait's own moment, the first clock
// reading or look for a key), so its time passes whatever the program does meanwhile and a
// late look for a key does not push the items after it later.
struct HostState {
    std::deque<ScriptItem> script;
    bool script_started = false; // the first item's moment is known
    uint64_t front_from_ms = 0;  // the moment the item at the front counts from
    bool wait_pending = false;   // a wait at the front is not over; it ends at wait_due_ms
    uint64_t wait_due_ms = 0;
    std::string exit_shot;
    bool linger = true;
    bool output_failed = false;   // a --shot or a script's shot or dump could not be written
    uint64_t break_polled_ms = 0; // when a file read last looked at the keyboard
};

HostState host;
volatile std::sig_atomic_t break_noted = 0;

extern "C" void note_break(int)
{
    break_noted = 1;
}

// The window or the terminal: a front end with a keyboard and real time.
bool live_front_end()
{
    return window_open() || terminal_open();
}

uint64_t now_ms()
{
    if (window_open())
        return window_now_ms();
    return terminal_open() ? terminal_now_ms() : virtual_ms();
}

void front_end_wait(uint32_t ms)
{
    if (window_open())
        window_wait(ms);
    else
        terminal_wait(ms);
}

// The script's time starts when the program first reads the clock or looks for a key, with
// the front end already open, so that every moment is on one clock.
void start_script_time()
{
    if (host.script_started)
        return;
    host.script_started = true;
    host.front_from_ms = now_ms();
}

void fire(const ScriptItem& item)
{
    bool written = true;
    switch (item.kind) {
    case ITEM_SHOT: written = write_screen_png(item.file); break;
    case ITEM_TEXT: written = write_text_dump(item.file); break;
    case ITEM_ATTRS: written = write_attribute_dump(item.file); break;
    case ITEM_MODE: written = write_mode_line(item.file); break;
    default: break;
    }
    if (!written)
        host.output_failed = true;
}

// Fires the actions at the front of the script and passes waits that are over. Returns the
// state of the script's front: a key, a wait not yet over (KEY_NONE), or used up (KEY_BREAK).
KeyState script_front(uint8_t& key)
{
    start_script_time();
    host.wait_pending = false;
    while (!host.script.empty()) {
        const ScriptItem& item = host.script.front();
        if (item.kind == ITEM_KEY) {
            key = item.key;
            return KEY_READY;
        }
        if (item.kind == ITEM_WAIT) {
            uint64_t due = host.front_from_ms + item.ms;
            if (now_ms() < due) {
                host.wait_pending = true;
                host.wait_due_ms = due;
                return KEY_NONE;
            }
            host.front_from_ms = due;
        } else {
            fire(item);
        }
        host.script.pop_front();
    }
    return KEY_BREAK;
}

// The state of the next key from the script or, after it, the window's or terminal's keyboard.
KeyState next_key(uint8_t& key)
{
    if (window_open()) {
        window_pump();
        if (window_closed()) // closing the window is Ctrl-C, script or no script
            return KEY_BREAK;
    } else if (terminal_open()) {
        terminal_pump();
        if (terminal_closed()) // so is a hang-up of the terminal
            return KEY_BREAK;
    }
    KeyState state = script_front(key);
    if (state != KEY_BREAK || !live_front_end())
        return state;
    if (window_open())
        return window_key(key) ? KEY_READY : KEY_NONE;
    return terminal_key(key) ? KEY_READY : KEY_NONE;
}

// A script's key is done when the program takes it: a wait after it counts from now.
void take_script_key()
{
    host.script.pop_front();
    host.script_started = true;
    host.front_from_ms = now_ms();
}

void take_key()
{
    if (!host.script.empty())
        take_script_key();
    else if (window_open())
        window_take_key();
    else
        terminal_take_key();
}

void real_date_time(HostTime& time)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm parts;
    localtime_r(&seconds, &parts);
    host_time_from_parts(time, parts, uint8_t(now.tv_usec / 10000));
}

// Any graphics screen, or a text screen with something written on it. The usual end leaves a
// blank text screen, which is not worth a key.
bool screen_holds_something()
{
    return !text_mode_active() || !last_text_screen_lines().empty();
}

// Called at the program's exit, so it must not take the Ctrl-C path or exit itself: the
// window, or a graphics screen in the terminal, stays until a key, the window's close or a
// SIGINT. A text screen in the terminal needs no wait; it stays on the terminal's screen.
void linger()
{
    bool window = window_open() && !window_closed();
    bool terminal = terminal_open() && !terminal_closed() && !text_mode_active();
    if (!(window || terminal) || !screen_holds_something())
        return;
    uint8_t key = 0;
    if (window) {
        window_show_ended();
        while (!break_noted && !window_closed() && !window_key(key))
            window_wait(KEY_WAIT_SLICE_MS);
    } else {
        terminal_drop_keys();
        while (!break_noted && !terminal_closed() && !terminal_key(key))
            terminal_wait(KEY_WAIT_SLICE_MS);
    }
}

} // namespace

void reset_host()
{
    close_window();
    close_terminal();
    host = HostState{};
    break_noted = 0;
    reset_virtual_clock();
}

void host_set_script(const std::deque<ScriptItem>& items)
{
    host.script = items;
    host.script_started = false;
    host.wait_pending = false;
}

bool host_open_window(int scale, bool fullscreen, std::string& why)
{
    return open_window(scale, fullscreen, why);
}

bool host_terminal_available()
{
    return terminal_available();
}

bool host_open_terminal(std::string& why)
{
    return open_terminal(why);
}

void host_set_exit_shot(const std::string& file)
{
    host.exit_shot = file;
}

void host_set_linger(bool linger)
{
    host.linger = linger;
}

void host_shutdown()
{
    if (!host.exit_shot.empty() && !write_screen_png(host.exit_shot))
        host.output_failed = true;
    host.exit_shot.clear();
    if (host.linger)
        linger();
    close_window();
    close_terminal();
}

int host_exit_code(int program_code)
{
    return host.output_failed ? HOST_OUTPUT_FAILED : program_code;
}

KeyState host_peek_key(uint8_t& key)
{
    KeyState state = next_key(key);
    if (state == KEY_NONE) {
        if (live_front_end())
            front_end_wait(POLL_SLEEP_MS);
        else
            advance_virtual_ms(POLL_VIRTUAL_MS);
    }
    return state;
}

KeyState host_read_key(uint8_t& key)
{
    for (;;) {
        KeyState state = next_key(key);
        if (state == KEY_READY)
            take_key();
        if (state != KEY_NONE)
            return state;
        // Only a wait of the script or an empty keyboard queue gets here. Headless, nothing
        // else can happen while the program waits, so time goes straight to the wait's end.
        uint64_t now = now_ms();
        if (!live_front_end())
            advance_virtual_ms(host.wait_pending ? host.wait_due_ms - now : POLL_VIRTUAL_MS);
        else if (host.wait_pending && host.wait_due_ms > now)
            front_end_wait(uint32_t(std::min<uint64_t>(host.wait_due_ms - now, KEY_WAIT_SLICE_MS)));
        else
            front_end_wait(KEY_WAIT_SLICE_MS);
        if (break_noted)
            return KEY_NONE;
    }
}

void host_time_from_parts(HostTime& time, const struct tm& parts, uint8_t hundredths)
{
    time.year = uint16_t(parts.tm_year + 1900);
    time.month = uint8_t(parts.tm_mon + 1);
    time.day = uint8_t(parts.tm_mday);
    time.weekday = uint8_t(parts.tm_wday);
    time.hour = uint8_t(parts.tm_hour);
    time.minute = uint8_t(parts.tm_min);
    time.second = uint8_t(parts.tm_sec);
    time.hundredths = hundredths;
}

bool host_clock(HostTime& time)
{
    start_script_time();
    if (live_front_end()) {
        front_end_wait(CLOCK_SLEEP_MS);
        // A closed window or a hung-up terminal must end a delay loop here, or the program
        // would stay until its next look for a key.
        if ((window_open() && window_closed()) || (terminal_open() && terminal_closed()))
            return false;
        real_date_time(time);
    } else {
        virtual_date_time(time);
        advance_virtual_ms(POLL_VIRTUAL_MS);
    }
    return true;
}

void host_catch_break()
{
    struct sigaction action = {};
    action.sa_handler = note_break;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool host_break_noted()
{
    return break_noted != 0;
}

// Script actions are not fired here: only a Ctrl-C that is the script's next item is taken.
static bool script_ctrl_c()
{
    if (host.script.empty() || host.script.front().kind != ITEM_KEY ||
        host.script.front().key != CTRL_C_KEY)
        return false;
    take_script_key();
    return true;
}

static bool typed_ctrl_c()
{
    if (!live_front_end())
        return false;
    uint64_t now = now_ms();
    if (now - host.break_polled_ms < BREAK_POLL_MS)
        return false;
    host.break_polled_ms = now;
    if (window_open()) {
        window_pump();
        return window_closed() || window_take_ctrl_c();
    }
    terminal_pump();
    return terminal_closed() || terminal_take_ctrl_c();
}

void host_poll_break()
{
    if (script_ctrl_c() || typed_ctrl_c())
        break_noted = 1;
}

void host_clear_break()
{
    break_noted = 0;
}
