// One frame of the scene, the demo clock and the backdrop.
#pragma once

// The scene's time base: starts at -65535 and grows by 0.1 (in float) per frame drawn.
extern float demoClock;

// Draws one whole frame into the back buffer; always true.
bool RenderFrame();
// Draws the backdrop picture over the whole view, with blending off.
void DrawBackdrop();
// Moves the demo clock on by one frame's step.
void AdvanceDemoClock();
