// The capture program's command line.
#pragma once
#include <cstddef>
#include <cstdint>

struct CaptureOptions {
    const char* output; // the video file to write
    int pace;           // the demo's frames per second: how fast it moves
    int fps;            // the video's frames per second
    double seconds;     // the video's length; 0: one loop of the music
    bool hasSeed;       // false: seeded from the clock, as the demo is
    uint32_t seed;
    int width, height;               // the video's frame, even sides
    int pictureWidth, pictureHeight; // the largest 4:3 picture with even sides that fits it
    bool hasCrf;                     // false: the codec's default quality
    int crf;
    int preset; // an index into videoPresets, -1: the default
    bool lossless;
    bool overwrite;
};

enum CaptureRequest { captureRun, captureHelp, captureVersion, captureBadUsage };

// Reads argv into options (defaults for what is not given); for bad usage it writes one line
// saying what is wrong into error.
CaptureRequest ReadCaptureOptions(int argc, char** argv, CaptureOptions* options, char* error,
                                  size_t errorSize);
// The text --help prints.
const char* CaptureUsage();
