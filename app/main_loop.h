// The polling main loop and the window procedure.
#pragma once
#include <cstdint>

extern bool keyDown[256]; // one flag per virtual-key code, set while its key is down
extern bool isActive;     // false while the window is minimised; the idle pass draws only when true

// Handles one window message; every message it handles returns 0.
int32_t DemoWindowProc(uint32_t kind, uint32_t param, int32_t extra);
// Runs until the quit message or Escape; returns the last message's param (the exit code).
uint32_t RunMainLoop();
