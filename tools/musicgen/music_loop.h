// Timing of the generated music loop, shared by the generator and the tests of its seam.
#pragma once

enum : int {
    musicRate = 44100,      // frames per second
    musicStepFrames = 6300, // one sixteenth note at 105 beats per minute
    musicStepsPerBar = 16,
    musicBars = 32,
    musicBarFrames = musicStepFrames * musicStepsPerBar,
    musicLoopFrames = musicBarFrames * musicBars, // 3225600 frames, 73.14 s
};
static_assert(musicLoopFrames >= 60 * musicRate && musicLoopFrames <= 120 * musicRate,
              "the loop lasts one to two minutes");
