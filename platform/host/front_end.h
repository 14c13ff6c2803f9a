// A front end of the host: where the screen is shown, where typed keys come from and what time
// it is. host.cpp drives the one in use through its record alone. Each build lists the front
// ends it has in BUILD_FRONT_ENDS (linux_build.cpp, or web/web_build.cpp for the browser).
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/clock.h"

enum KeyState : uint8_t { KEY_NONE, KEY_READY, KEY_BREAK };

// What the command line asks of a window; the other front ends take no options.
struct FrontEndOptions {
    int scale = 0; // x 640 x 480; 0 for the display's own density
    bool fullscreen = false;
};

// How much time a front end lets pass where the program looks and finds nothing new.
struct FrontEndPace {
    uint32_t idle_poll_ms;  // a look for a key that finds none
    uint32_t clock_poll_ms; // a look at the clock, before it reads the time
    uint32_t wait_slice_ms; // the longest sleep of a key wait, so that a SIGINT is seen
};

// With real time: a look for a key or at the clock sleeps a little (a delay loop never spins),
// and a key wait wakes often enough to see a SIGINT.
constexpr FrontEndPace LIVE_PACE = {5, 2, 100};

struct FrontEnd {
    const char* name;     // what start-up asks for: "window", "terminal" or "headless"
    bool (*can_be_had)(); // worth trying: a display for the window, a terminal for the terminal
    // Takes over the screen and the keyboard; false with a reason when it cannot.
    bool (*open)(const FrontEndOptions& options, std::string& why);
    void (*close)(); // gives them back; nothing to do when not open
    // Takes pending events (keys into the queue, resizes, a close) and shows the screen when it
    // changed since it was last shown.
    void (*pump)();
    void (*wait)(uint32_t ms); // sleeps at most ms (headless: ms of virtual time pass), then pumps
    uint64_t (*now_ms)();      // its clock in milliseconds
    void (*date_time)(HostTime& time); // the local date and time (headless: virtual, 10 ms later)
    bool (*closed)(); // the window was closed or the terminal hung up: the program's Ctrl-C
    // The keys typed, oldest first: the first is KEY_READY, not taken; KEY_NONE when none waits
    // yet; KEY_BREAK where no key can ever come (headless).
    KeyState (*key)(uint8_t& key);
    void (*take_key)();
    bool (*take_ctrl_c)(); // a Ctrl-C typed ahead, taken with the keys before it
    // The program has ended: shows so where it can, and says whether the last screen is to stay
    // until a key. Keys typed before are dropped.
    bool (*show_ended)();
    FrontEndPace pace;
};

// Defined by window.cpp, terminal.cpp, headless.cpp and web/web_page.cpp (the browser build's
// window).
extern const FrontEnd WINDOW_FRONT_END;
extern const FrontEnd TERMINAL_FRONT_END;
extern const FrontEnd HEADLESS_FRONT_END;
extern const FrontEnd WEB_PAGE_FRONT_END;

// The front ends of this build, ended by a null.
extern const FrontEnd* const BUILD_FRONT_ENDS[];
