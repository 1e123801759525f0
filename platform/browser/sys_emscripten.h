// Controls of the window system in the browser (sys_emscripten.cpp) for the web host's main.
#pragma once

// Sets up the page's side of the window system: the message queue, the box, the frame timer, and
// the sound context at soundMixingRate that a box's answer or the sound system's start makes.
// The first call of the host, before any box is shown.
void SysWebStart();
// Counts the frames presented from now on (the scene's, once the loading is done): their times,
// and frame k's pixels for a test that asked for them, are kept for the page.
void SysWebCountFrames();
