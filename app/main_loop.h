// The polling main loop and the window procedure.
#pragma once
#include <cstdint>

// Handles one window message; every message it handles returns 0.
int32_t DemoWindowProc(uint32_t kind, uint32_t param, int32_t extra);
// Runs until the quit message or Escape; returns the last message's param (the exit code). Each
// frame it draws runs first the frames the window system has due beside it, stepped unseen.
uint32_t RunMainLoop();
