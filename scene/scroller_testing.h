// The scroller's own state, open to tests and benches only.
#pragma once

const int scrollerCellCount = 60;

// One letter of the row: a one-character string and its glyph origin in world units.
struct ScrollerCell {
    char text[2];
    float x, y, z;
};

extern int scrollStart;     // text index the next refill puts into cell 0
extern int scrollCountdown; // rendered frames left before the next refill
extern ScrollerCell scrollerCells[scrollerCellCount];
extern float wavePhaseFast; // wave phases that cell 0 uses in the next frame
extern float wavePhaseSlow;
