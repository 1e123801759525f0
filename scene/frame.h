// One frame of the scene: every element in its order, then the clock's step.
#pragma once

// Draws one whole frame into the back buffer and advances the demo clock; always true.
bool RenderFrame();
