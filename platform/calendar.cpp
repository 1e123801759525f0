#include "platform/calendar.h"

#include <ctime>

// The calendar clock, or the moment it was fixed at.
static struct {
    bool isFixed;
    uint32_t fixedSeconds;
} calendar;

uint32_t GetCalendarSeconds() {
    return calendar.isFixed ? calendar.fixedSeconds : static_cast<uint32_t>(time(nullptr));
}

void FixCalendarSeconds(uint32_t seconds) {
    calendar.isFixed = true;
    calendar.fixedSeconds = seconds;
}
