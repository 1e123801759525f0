// The scroller's own state, open to tests and benches only.
#pragma once

const int scrollerCellCount = 60;

// One letter of the row: a one-character string and its glyph origin in world units.
struct ScrollerCell {
    char text[2];
    float x, y, z;
};

struct ScrollerState {
    int scrollStart;     // text index the next refill puts into cell 0
    int scrollCountdown; // rendered frames left before the next refill
    ScrollerCell scrollerCells[scrollerCellCount];
    float wavePhaseFast; // wave phases that cell 0 uses in the next frame
    float wavePhaseSlow;
};

// The state at start, before ResetScrollerRow lays out the row. A fixture resets with
// scrollerState = scrollerStateAtStart.
const ScrollerState scrollerStateAtStart = {0, 12, {}, 0.0f, 0.0f};
extern ScrollerState scrollerState;
