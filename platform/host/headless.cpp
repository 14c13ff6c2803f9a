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
    "headless",    always,
    open_headless, nothing,
    nothing,       let_pass,
    virtual_ms,    headless_date_time,
    never,         no_key,
    nothing,       never,
    never,         {IDLE_POLL_VIRTUAL_MS, 0, UINT32_MAX}, // no sleep is ever long
};
