// The real clock in the DOS date's fields, and the virtual one: headless runs see a clock that
// starts at the same moment every run and moves only when the program polls or waits, so a
// 5-second slide delay costs no real time and runs repeat.
#include "platform/host/clock.h"

#include <sys/time.h>

namespace {

constexpr time_t VIRTUAL_START = 1767268800; // 2026-01-01 12:00:00 UTC

struct VirtualClock {
    uint64_t ms = 0;
};

VirtualClock virtual_clock;

} // namespace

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

void real_date_time(HostTime& time)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm parts;
    localtime_r(&seconds, &parts);
    host_time_from_parts(time, parts, uint8_t(now.tv_usec / 10000));
}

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
