// Virtual time of headless runs: it passes only while the program waits.
#pragma once
#include <cstdint>

struct HostTime;

void reset_virtual_clock();
uint64_t virtual_ms(); // since the fixed start, 2026-01-01 12:00:00
void advance_virtual_ms(uint64_t ms);
void virtual_date_time(HostTime& time);
