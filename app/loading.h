// The loading sequence: everything the scene needs, prepared behind a progress bar.
#pragma once

// Draws and presents one frame of the loading screen at progress 0..1.
void DrawLoadingBar(float progress);
// Prepares everything the scene needs, drawing the bar as it goes; always true.
bool InitDemo();
