// The demo window, its GL context and the perspective projection.
#pragma once

extern bool isFullscreen;
extern const int screenWidth;
extern const int screenHeight;

// Opens the window and context and runs the loading sequence; false once the viewer is told.
bool CreateDemoWindow(const char* title, int width, int height, int colourBits, bool fullscreen);
// Releases whatever creation made, in order, and closes the sound system last.
void DestroyDemoWindow();
// Sets the viewport and the 45-degree perspective for a client size (height 0 counts as 1).
void ResizeScene(int width, int height);
