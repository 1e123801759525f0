// The calendar clock the random source is seeded from.
#pragma once
#include <cstdint>

// Whole seconds since 1970 as the C library's time gives them, or the fixed value once set.
uint32_t GetCalendarSeconds();
// Makes GetCalendarSeconds return seconds from now on, so that a run can be made again.
void FixCalendarSeconds(uint32_t seconds);
