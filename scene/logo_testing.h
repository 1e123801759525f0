// The logo's own state, open to tests and benches only.
#pragma once

struct LogoState {
    int logoJitterCountdown; // calls left before the next new offsets
    int logoJitterX;         // offsets 0..19, in steps of 0.00125 units
    int logoJitterY;
};

// The state at start: the first two frames show the logo at rest. A fixture resets with
// logoState = logoStateAtStart.
const LogoState logoStateAtStart = {2, 0, 0};
extern LogoState logoState;
