#include "platform/browser/frame_pace.h"

#include <cmath>

static const double framePeriodMs = 1000.0 / framePaceRate;

int TakeDueFrames(FramePace* pace, double shownMs, int most) {
    if (!pace->started) {
        pace->started = true;
        pace->startMs = shownMs;
        pace->framesRun = 1;
        return 1;
    }
    // Frames 0 .. dueBy - 1 are due: those whose moment, half a frame early, has come.
    const long long dueBy =
        static_cast<long long>(std::floor((shownMs - pace->startMs) / framePeriodMs + 0.5)) + 1;
    long long due = dueBy - pace->framesRun;
    if (due <= 0)
        return 0;
    if (due > most) {
        due = most < 1 ? 1 : most;
        // The last frame taken becomes the one due just now.
        pace->startMs = shownMs - static_cast<double>(pace->framesRun + due - 1) * framePeriodMs;
    }
    pace->framesRun += due;
    return static_cast<int>(due);
}
