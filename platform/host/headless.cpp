// Headless: nothing is shown, no key is typed, and time is the virtual clock's, which passes
// only while the program waits. A used-up key script is the program's Ctrl-C.
#include "platform/host/front_end.h"

namespace {

constexpr uint32_t IDLE_POLL_VIRTUAL_MS = 10; // virtual time that passes at an idle poll

bool always()
{
    return true;
}

bool open_headless(const FrontEndOptions&, std::string&)
{
    return true;
}

void nothing() {}

void let_pass(uint32_t ms)
{
    advance_virtual_ms(ms);
}

// Each look at the clock is 10 ms later than the last, so that a delay loop ends.
void headless_date_time(HostTime& time)
{
    virtual_date_time(time);
    advance_virtual_ms(IDLE_POLL_VIRTUAL_MS);
}

bool never()
{
    return false;
}

KeyState no_key(uint8_t&)
{
    return KEY_BREAK;
}

} // namespace

const FrontEnd HEADLESS_FRONT_END = {
    "headless",
    always,             // can be had
    open_headless,      // open
    nothing,            // close
    nothing,            // pump
    let_pass,           // wait
    virtual_ms,         // now_ms
    headless_date_time, // date_time
    never,              // closed
    no_key,             // key
    nothing,            // take_key
    never,              // take_ctrl_c
    never,              // show_ended: nothing stays to be seen
    // A wait costs no real time, so a key wait goes to its end in one step.
    {IDLE_POLL_VIRTUAL_MS, 0, UINT32_MAX},
};
