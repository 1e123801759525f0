// The text scroller: a row of 60 solid letters on a travelling wave, showing scrollText.
#pragma once

// Lays the row out: cell i at x = -14 + 0.5 i, z = -15.
void ResetScrollerRow();
// Moves the row on by one rendered frame: every 13th frame a refill, every frame the wave.
void AdvanceScroller();
// Draws the 60 letters, sphere-mapped with the texture of slot 5.
void DrawScroller();
