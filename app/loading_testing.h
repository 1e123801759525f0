// The loading sequence's parts and hook, open to tests and benches only.
#pragma once

// Draws and presents one frame of the loading screen at progress 0..1.
void DrawLoadingBar(float progress);
// Told the name of each loading step as it ends; only a measuring build defines it.
void LoadingStepDone(const char* step) __attribute__((weak));
