// Console input and the clock for every front end. The key script comes first; in the window
// and the terminal the keyboard's keys follow it, headless a used-up script takes the Ctrl-C
// path.
#include "platform/host/host.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/display_output.h"
#include "platform/host/screenshot.h"
#include "platform/host/terminal.h"
#include "platform/host/text_dump.h"
#include "platform/host/typed_keys.h"

namespace {

constexpr uint64_t BREAK_POLL_MS = 50; // file reads look at the keyboard this often

// The script keeps its own time line on the program's clock: a wait counts from the moment the
// item before it was done (a key taken, an action's or a wait's own moment, the first clock
// reading or look for a key), so its time passes whatever the program does meanwhile and a
// late look for a key does not push the items after it later.
struct HostState {
    const FrontEnd* front = &HEADLESS_FRONT_END; // the one in use
    std::deque<ScriptItem> script;
    bool script_started = false;    // the first item's moment is known
    uint64_t next_item_from_ms = 0; // the moment the script's next item counts from
    bool wait_pending = false;      // the next item is a wait, not over until wait_due_ms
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

uint64_t now_ms()
{
    return host.front->now_ms();
}

// The script's time starts when the program first reads the clock or looks for a key, with
// the front end already open, so that every moment is on one clock.
void start_script_time()
{
    if (host.script_started)
        return;
    host.script_started = true;
    host.next_item_from_ms = now_ms();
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
            uint64_t due = host.next_item_from_ms + item.ms;
            if (now_ms() < due) {
                host.wait_pending = true;
                host.wait_due_ms = due;
                return KEY_NONE;
            }
            host.next_item_from_ms = due;
        } else {
            fire(item);
        }
        host.script.pop_front();
    }
    return KEY_BREAK;
}

// The state of the next key from the script or, after it, the front end's keyboard.
KeyState next_key(uint8_t& key)
{
    host.front->pump();
    if (host.front->closed()) // closing the window is Ctrl-C, script or no script; so is a hang-up
        return KEY_BREAK;
    KeyState state = script_front(key);
    return state != KEY_BREAK ? state : host.front->key(key);
}

// A script's key is done when the program takes it: a wait after it counts from now.
void take_script_key()
{
    host.script.pop_front();
    host.script_started = true;
    host.next_item_from_ms = now_ms();
}

void take_key()
{
    if (!host.script.empty())
        take_script_key();
    else
        host.front->take_key();
}

// Any graphics screen, or a text screen with something written on it. The usual end leaves a
// blank text screen, which is not worth a key.
bool screen_holds_something()
{
    return !text_mode_active() || !last_text_screen_lines().empty();
}

// Called at the program's exit, so it must not take the Ctrl-C path or exit itself: the
// window, or a graphics screen in the terminal, stays until a key, the window's close or a
// SIGINT.
void linger()
{
    const FrontEnd& front = *host.front;
    if (front.closed() || !screen_holds_something() || !front.show_ended())
        return;
    uint8_t key = 0;
    while (!break_noted && !front.closed() && front.key(key) == KEY_NONE)
        front.wait(front.pace.wait_slice_ms);
}

void close_front_end()
{
    host.front->close();
    host.front = &HEADLESS_FRONT_END;
}

} // namespace

void reset_host()
{
    close_front_end();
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

const FrontEnd* host_front_end(const std::string& name)
{
    for (const FrontEnd* const* front = BUILD_FRONT_ENDS; *front; ++front)
        if (name == (*front)->name)
            return *front;
    return nullptr;
}

bool host_open_front_end(const FrontEnd& front, const FrontEndOptions& options, std::string& why)
{
    close_front_end();
    if (!front.open(options, why))
        return false;
    host.front = &front;
    return true;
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
    close_front_end();
}

int host_exit_code(int program_code)
{
    return host.output_failed ? HOST_OUTPUT_FAILED : program_code;
}

KeyState host_peek_key(uint8_t& key)
{
    KeyState state = next_key(key);
    if (state == KEY_NONE)
        host.front->wait(host.front->pace.idle_poll_ms);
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
        uint64_t left =
            host.wait_pending && host.wait_due_ms > now ? host.wait_due_ms - now : UINT64_MAX;
        host.front->wait(uint32_t(std::min<uint64_t>(left, host.front->pace.wait_slice_ms)));
        if (break_noted)
            return KEY_NONE;
    }
}

bool host_clock(HostTime& time)
{
    start_script_time();
    host.front->wait(host.front->pace.clock_poll_ms);
    // A closed window or a hung-up terminal must end a delay loop here, or the program would
    // stay until its next look for a key.
    if (host.front->closed())
        return false;
    host.front->date_time(time);
    return true;
}

void host_report(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
}

void host_print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
}

void host_exit(int code)
{
    std::exit(code);
}

void host_shut_down_at_exit()
{
    std::atexit(host_shutdown);
}

void host_end_program(int program_code)
{
    std::fflush(stdout);
    host_shutdown(); // first, so that its --shot counts towards the exit code
    std::exit(host_exit_code(program_code));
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
    uint64_t now = now_ms();
    if (now - host.break_polled_ms < BREAK_POLL_MS)
        return false;
    host.break_polled_ms = now;
    host.front->pump();
    return host.front->closed() || host.front->take_ctrl_c();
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
