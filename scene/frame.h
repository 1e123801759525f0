// One frame of the scene: every element in its order, then the clock's step.
#pragma once

// Draws one whole frame into the back buffer and advances the demo clock; always true.
bool RenderFrame();
// Moves the scene on by one frame without drawing anything: every element's step as RenderFrame
// takes it, the same random numbers in the same order, then the clock's step; the frames after
// it are those RenderFrame in its place would have led to.
void StepFrame();
