// The text scroller: a row of 60 solid letters on a travelling wave, showing scrollText.
#pragma once

enum : int { SCROLLER_CELL_COUNT = 60 };

// One letter of the row: a one-character string and its glyph origin in world units.
struct ScrollerCell {
    char text[2];
    float x, y, z;
};

extern int scrollStart;     // text index the next refill puts into cell 0
extern int scrollCountdown; // rendered frames left before the next refill
extern ScrollerCell scrollerCells[SCROLLER_CELL_COUNT];
extern float wavePhaseFast; // wave phases that cell 0 uses in the next frame
extern float wavePhaseSlow;

// Lays the row out: cell i at x = -14 + 0.5 i, z = -15.
void ResetScrollerRow();
// Moves the row on by one rendered frame: every 13th frame a refill, every frame the wave.
void AdvanceScroller();
// Draws the 60 letters, sphere-mapped with the texture of slot 5.
void DrawScroller();
