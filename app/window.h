// The demo window and its GL context.
#pragma once

// The window's title.
inline const char* const demoTitle = "Frostlume !!!";

extern bool isFullscreen;

// Brings up the drawing surface: the window class, the display mode when fullscreen (falling
// back to a window when the viewer agrees), the window, its GL context made current, shown, and
// the projection; false once the viewer is told, with whatever was made released.
bool OpenDemoSurface(const char* title, int width, int height, int colourBits, bool fullscreen);
// OpenDemoSurface, then the loading sequence (InitDemo); false once the viewer is told.
bool CreateDemoWindow(const char* title, int width, int height, int colourBits, bool fullscreen);
// Tears the surface down: releases whatever creation made, in order, and closes the sound
// system last.
void DestroyDemoWindow();
