// The pace of a window system that shows frames at the display's own rate (the browser): the
// scene moves on framePaceRate frames a second of the time the page is shown, whatever the rate.
#pragma once

const int framePaceRate = 60;
// The most frames one shown frame runs (all but the last stepped without drawing): below
// framePaceRate / framePaceMostAtOnce shown frames a second the scene slows down instead of
// jumping, and after a stall it goes on from where it was, with no burst of frames to catch up.
const int framePaceMostAtOnce = 4;

struct FramePace {
    bool started;        // frame 0 has been run
    double startMs;      // when frame 0 was due, in shown time
    long long framesRun; // frames run so far, stepped or drawn
};
const FramePace framePaceAtStart = {false, 0.0, 0};

// Takes the frames due at shownMs (milliseconds that pass only while the page is shown), at most
// `most` of them, and counts them as run; 0 when the next is not due yet. The first call takes
// frame 0 and starts the pace there: frame n is due from startMs + (n - 1/2) * 1000 / 60 on, half
// a frame early, so that a display at the pace's own rate never falls on the edge between two.
// What is due beyond `most` is forgiven: the start moves on, as if the frames had been in time.
int TakeDueFrames(FramePace* pace, double shownMs, int most = framePaceMostAtOnce);
