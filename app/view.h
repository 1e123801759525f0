// The window's requested client size and the perspective projection.
#pragma once

extern const int screenWidth;  // 800, never changed by a resize
extern const int screenHeight; // 600

// Sets the viewport and the 45-degree perspective for a client size (height 0 counts as 1).
void ResizeScene(int width, int height);
