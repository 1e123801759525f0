// Controls of the window system in the browser (sys_emscripten.cpp) for the web host's main.
#pragma once

// Sets up the page's side of the window system: the message queue, the box, the frame timer.
// The first call of the host, before any box is shown.
void SysWebStart();
// Counts the frames presented from now on (the scene's, once the loading is done): their times,
// and frame k's pixels for a test that asked for them, are kept for the page.
void SysWebCountFrames();
