// Sound output: one decoded sample looping on a mixer of 32 channels.
#pragma once
#include <cstddef>
#include <cstdint>

// The rate the music is mixed and decoded at, in sample pairs per second; what films it uses the
// same.
const int soundMixingRate = 44100;

// The linked mixer library's version as major * 1000000 + minor * 1000 + patch.
int GetSoundVersion();
// The oldest mixer version the program accepts (the one it was built against), same scale.
int GetLowestSoundVersion();
// Starts audio output at 44100 Hz stereo with 32 mixing channels; false when it cannot, with the
// reason in SoundFailureReason.
bool StartSoundSystem();
// The longest sound an MP3 file is decoded to: a longer one plays its first soundMaxSeconds
// (one line on stderr says so), so that no file can ask for gigabytes of decoded sound.
const int soundMaxSeconds = 20 * 60;

// Starts decoding a sound file on a thread of its own; LoadSoundSample of the same path then
// takes the result instead of decoding again.
// Needs no audio output. A thread that cannot start is said on stderr, and the file is then
// decoded when it is loaded.
void PrefetchSoundSample(const char* path);
// False while a prefetch's thread is still decoding (its read may take any time); true otherwise.
bool SoundPrefetchFinished();
// Decodes a sound file (up to soundMaxSeconds) into the sample slot; false when it cannot be
// read or there is no memory for it, which one line on stderr tells.
bool LoadSoundSample(const char* path);
// Waits for the prefetch of path (or decodes it now) and hands over the whole sound as the mixer
// would play it at 44100 Hz, 16-bit stereo, with its length in sample pairs; needs no audio
// output. nullptr when it cannot be read. FreeDecodedSound releases it.
int16_t* TakeDecodedSound(const char* path, size_t* frames);
// Frees what TakeDecodedSound handed over; harmless with nullptr.
void FreeDecodedSound(int16_t* sound);
// Why the last LoadSoundSample failed, in a few words ("No such file or directory").
const char* SoundFailureReason();
// Plays the loaded sample on channel, looping forever; does nothing without a sample.
void PlaySoundSampleLooping(int channel);
// Stops playback, frees the sample and stops audio output; harmless when nothing started.
void StopSoundSystem();
