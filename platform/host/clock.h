// The host's clocks: the calendar time of the real clock, and the virtual time of headless runs,
// which passes only while the program waits. Used by host.cpp and host_files.cpp.
#pragma once
#include <time.h>

#include <cstdint>

struct HostTime {
    uint16_t year;
    uint8_t month, day, weekday; // weekday 0 = Sunday
    uint8_t hour, minute, second, hundredths;
};

// The fields of `time` from a broken-down calendar time and the hundredths of its second.
void host_time_from_parts(HostTime& time, const struct tm& parts, uint8_t hundredths);

// The local date and time now.
void real_date_time(HostTime& time);

void reset_virtual_clock();
uint64_t virtual_ms(); // since the fixed start, 2026-01-01 12:00:00
void advance_virtual_ms(uint64_t ms);
void virtual_date_time(HostTime& time);
