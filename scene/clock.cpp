#include "scene/clock.h"

float demoClock = -65535.0f;

void AdvanceDemoClock() {
    // The sum is rounded back to float, so the step depends on the clock's magnitude.
    demoClock = static_cast<float>(static_cast<double>(demoClock) + 0.1);
}
