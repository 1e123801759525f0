// The demo clock: the scene's time base.
#pragma once

// Starts at -65535 and grows by 0.1 (in float) per frame drawn.
extern float demoClock;

// Moves the clock on by one frame's step: demoClock = float(double(demoClock) + 0.1).
void AdvanceDemoClock();
