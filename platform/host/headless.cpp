// Headless runs see a clock that starts at the same moment every run and moves only when the
// program polls or waits, so a 5-second slide delay costs no real time and runs repeat.
#include "platform/host/headless.h"

#include <time.h>

#include "platform/host/host.h"

namespace {

constexpr time_t VIRTUAL_START = 1767268800; // 2026-01-01 12:00:00 UTC

struct VirtualClock {
    uint64_t ms = 0;
};

VirtualClock virtual_clock;

} // namespace

void reset_virtual_clock()
{
    virtual_clock = VirtualClock{};
}

uint64_t virtual_ms()
{
    return virtual_clock.ms;
}

void advance_virtual_ms(uint64_t ms)
{
    virtual_clock.ms += ms;
}

void virtual_date_time(HostTime& time)
{
    time_t seconds = VIRTUAL_START + time_t(virtual_clock.ms / 1000);
    struct tm parts;
    gmtime_r(&seconds, &parts);
    host_time_from_parts(time, parts, uint8_t(virtual_clock.ms % 1000 / 10));
}
