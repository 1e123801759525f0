// The loading sequence: everything the scene needs, prepared behind a progress bar.
#pragma once

// Prepares everything the scene needs, drawing the bar as it goes, up to the first frame's
// state; the random source is seeded from the calendar clock. Starts no sound.
void LoadDemoScene();
// LoadDemoScene, then starts the sound system and the music; always true.
bool InitDemo();
