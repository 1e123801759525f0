// The demo window and its GL context.
#pragma once

extern bool isFullscreen;

// Opens the window and context and runs the loading sequence; false once the viewer is told.
bool CreateDemoWindow(const char* title, int width, int height, int colourBits, bool fullscreen);
// Releases whatever creation made, in order, and closes the sound system last.
void DestroyDemoWindow();
