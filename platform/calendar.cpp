#include "platform/calendar.h"

#include <ctime>

static bool isFixed;
static uint32_t fixedSeconds;

uint32_t GetCalendarSeconds() {
    return isFixed ? fixedSeconds : static_cast<uint32_t>(time(nullptr));
}

void FixCalendarSeconds(uint32_t seconds) {
    isFixed = true;
    fixedSeconds = seconds;
}
