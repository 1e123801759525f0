// The capture program's command line.
#pragma once
#include <cstddef>
#include <cstdint>

struct CaptureOptions {
    const char* output; // the video file to write
    int fps;            // frames per second, the demo's pace in the video
    double seconds;     // the video's length; 0: one loop of the music
    bool hasSeed;       // false: seeded from the clock, as the demo is
    uint32_t seed;
    int width, height; // 4:3, even
    int crf;           // -1: the codec's default
    bool lossless;
    bool overwrite;
};

enum CaptureRequest { CAPTURE_RUN, CAPTURE_HELP, CAPTURE_VERSION, CAPTURE_BAD_USAGE };

// Reads argv into options (defaults for what is not given); for bad usage it writes one line
// saying what is wrong into error.
CaptureRequest ReadCaptureOptions(int argc, char** argv, CaptureOptions* options, char* error,
                                  size_t errorSize);
// The text --help prints.
const char* CaptureUsage();
