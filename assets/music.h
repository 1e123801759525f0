// Music playback: starting the sound system and looping the music track.
#pragma once

// True while the sound system runs; the window teardown reads it.
extern bool soundStarted;

// Starts decoding the music track in the background, so that StartMusic finds it ready.
void PrefetchMusic();
// Checks the sound library's version and starts it, setting soundStarted; on failure tells
// the user and exits with 1.
bool InitSound();
// Loads "./data/namaste.mp3" and loops it on channel 0; a missing file leaves silence.
void StartMusic();
// Stops the music and closes the sound system; clears soundStarted.
void CloseSound();
