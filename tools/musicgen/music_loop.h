// Timing of the generated music loop, shared by the generator and the tests of its seam.
#pragma once

enum : int {
    MUSIC_RATE = 44100,       // frames per second
    MUSIC_STEP_FRAMES = 6300, // one sixteenth note at 105 beats per minute
    MUSIC_STEPS_PER_BAR = 16,
    MUSIC_BARS = 32,
    MUSIC_BAR_FRAMES = MUSIC_STEP_FRAMES * MUSIC_STEPS_PER_BAR,
    MUSIC_LOOP_FRAMES = MUSIC_BAR_FRAMES * MUSIC_BARS, // 3225600 frames, 73.14 s
};
static_assert(MUSIC_LOOP_FRAMES >= 60 * MUSIC_RATE && MUSIC_LOOP_FRAMES <= 120 * MUSIC_RATE,
              "the loop lasts one to two minutes");
