// Note-by-note synthesis into loop-length buses, and the echo and hall that run round the loop.
#pragma once
#include <cstdint>

enum Voice : int {
    voicePad,   // detuned saw stack through a slowly moving low-pass
    voiceBell,  // two-operator FM bell with a chime partial
    voicePluck, // saw and square with a snapping filter, for the arpeggios
    voiceBass,  // sine with a filtered saw, gently saturated
    voiceKick,  // pitch-swept sine; the pads and plucks duck under it
    voiceSnare, // clap-like noise bursts over a short tone
    voiceHat,   // closed hat
    voiceOpenHat,
    voiceSleigh, // jingle of high partials and noise
    voiceCrash,  // long stereo noise wash
    voiceRiser,  // noise swell whose filter opens until the note ends
    voiceCount
};

// One note: start and length in frames from the loop start, pitch as a MIDI note number.
struct NoteEvent {
    int voice;
    int start;
    int length;
    int pitch;
    float velocity; // 0..1
    float pan;      // -1 left .. 1 right
};

// Clears the buses for a loop of loopFrames frames and seeds the noise source.
void ResetSynth(int loopFrames, uint32_t seed);
// Renders the notes into the buses (kicks first, for the ducking); tails past the loop end wrap.
void RenderNotes(const NoteEvent* notes, int count);
// Runs echo and hall twice round the loop and keeps the second pass, so their tails cross the
// seam; writes loopFrames frames per channel.
void RenderLoop(float* left, float* right);
