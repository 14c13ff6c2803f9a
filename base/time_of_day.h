// The time of day as DOS keeps it, in hundredths of a second since midnight, for the pauses and
// frame delays the program times.
#pragma once
#include <cstdint>

constexpr uint32_t HUNDREDTHS_PER_DAY = 24ul * 60 * 60 * 100;

uint32_t time_of_day();
// Hundredths since `start`, a time_of_day: a clock that passed midnight since counts on.
uint32_t hundredths_since(uint32_t start);
