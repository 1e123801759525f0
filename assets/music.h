// Music playback: starting the sound system and looping the music track.
#pragma once
#include <cstddef>
#include <cstdint>

// True while the sound system runs; the window teardown reads it.
extern bool soundStarted;

// Starts decoding the music track in the background, so that StartMusic finds it ready.
void PrefetchMusic();
// Checks the sound library's version and starts it, setting soundStarted; on failure tells
// the user and exits with 1.
bool InitSound();
// Loads "data/namaste.mp3" below the data root and loops it on channel 0; a missing or
// unreadable file leaves silence and a line on stderr naming its path and the reason.
void StartMusic();
// The music track as the demo plays it, 44100 Hz 16-bit stereo from its first sample, and its
// length in sample pairs; nullptr when the file is missing or unreadable. Needs no sound system.
int16_t* DecodeMusic(size_t* frames);
// Frees what DecodeMusic handed over.
void FreeMusic(int16_t* sound);
// Stops the music and closes the sound system; clears soundStarted.
void CloseSound();
