// The browser's pace against displays of every rate: how many frames each shown frame runs.
#include "platform/browser/frame_pace.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Shown frames at `hz` for `seconds`, each a little early or late (up to 2 ms, as a busy page's
// animation frames come); the frames run in all, and the fewest and most one shown frame ran.
struct PaceRun {
    long long frames;
    int fewest, most;
};
PaceRun ShowAt(double hz, double seconds, FramePace* pace) {
    PaceRun run = {0, 1 << 30, 0};
    const int shown = static_cast<int>(hz * seconds);
    for (int k = 0; k < shown; ++k) {
        const double jitter = ((k * 7919) % 9 - 4) * 0.5; // -2 .. 2 ms, no pattern of the rate
        const int due = TakeDueFrames(pace, 1000.0 + k * 1000.0 / hz + (k ? jitter : 0.0));
        run.frames += due;
        if (k > 0) {
            run.fewest = std::min(run.fewest, due);
            run.most = std::max(run.most, due);
        }
    }
    return run;
}

TEST(FramePace, SixtyFramesASecondAtEveryDisplayRate) {
    struct Case {
        double hz;
        int fewest, most; // frames one shown frame runs, after the first
    };
    const Case cases[] = {{30, 2, 2}, {60, 1, 1}, {120, 0, 1}, {144, 0, 1}, {20, 3, 3}, {50, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        FramePace pace = framePaceAtStart;
        const PaceRun run = ShowAt(c.hz, 10.0, &pace);
        EXPECT_NEAR(run.frames, 600, 2);
        EXPECT_EQ(run.fewest, c.fewest);
        EXPECT_EQ(run.most, c.most);
    }
}

// Below 15 shown frames a second the bound holds: the scene slows down rather than jumping.
TEST(FramePace, ASlowDisplayRunsAtMostTheBoundAtOnce) {
    FramePace pace = framePaceAtStart;
    const PaceRun run = ShowAt(10, 10.0, &pace);
    EXPECT_EQ(run.most, framePaceMostAtOnce);
    EXPECT_EQ(run.frames, 1 + (100 - 1) * framePaceMostAtOnce);
}

// A stall (the page busy, or its shown time standing still while it is hidden) costs at most
// the bound once; the frames after it come at the pace again, with no burst to catch up.
TEST(FramePace, AfterAStallTheSceneGoesOnFromWhereItWas) {
    FramePace pace = framePaceAtStart;
    for (int k = 0; k < 60; ++k)
        ASSERT_EQ(TakeDueFrames(&pace, k * 1000.0 / 60), 1) << k;
    EXPECT_EQ(TakeDueFrames(&pace, 59 * 1000.0 / 60), 0); // shown time standing still
    EXPECT_EQ(TakeDueFrames(&pace, 3000.0), framePaceMostAtOnce);
    for (int k = 1; k <= 60; ++k)
        ASSERT_EQ(TakeDueFrames(&pace, 3000.0 + k * 1000.0 / 60), 1) << k;
    EXPECT_EQ(pace.framesRun, 60 + framePaceMostAtOnce + 60);
}

// A caller may take fewer than are due (a test that wants one frame drawn): the rest is forgiven.
TEST(FramePace, FewerTakenThanDueAreForgiven) {
    FramePace pace = framePaceAtStart;
    EXPECT_EQ(TakeDueFrames(&pace, 0.0), 1);
    EXPECT_EQ(TakeDueFrames(&pace, 100.0, 2), 2); // 6 were due
    EXPECT_EQ(TakeDueFrames(&pace, 100.0 + 1000.0 / 60), 1);
}

} // namespace
