// Checks a capture of the demo's sound output (raw S16LE stereo at 44100 Hz) for the music loop:
//   music_seam_check ready <capture>  exit 0 once the capture holds the music past its first seam
//   music_seam_check check <capture>  exit 0 when the music is audible and unclipped, repeats
//                                     exactly with the loop's length and runs over the seam
//                                     without a gap or click (the silence after it stops is cut)
//   music_seam_check quiet <capture>  exit 0 when the capture holds nothing but silence
#include "tools/musicgen/music_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const int marginFrames = musicRate; // one second of music past the seam
static const int silentLevel = 2;          // a sample this close to zero counts as silence
static const int maxSilentFrames = 220;    // 5 ms
static const double audibleRms = 328.0;    // -40 dBFS
static const int seamWindow = 64;          // frames each side of the seam checked for clicks

static std::vector<int16_t> capture; // interleaved left, right

static bool ReadCapture(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    int16_t block[8192];
    size_t got;
    while ((got = std::fread(block, sizeof(int16_t), 8192, file)) > 0) {
        capture.insert(capture.end(), block, block + got);
    }
    std::fclose(file);
    capture.resize(capture.size() & ~(size_t)1);
    return true;
}

// Drops the exact silence the output ends with once the demo has stopped its music.
static void DropTrailingSilence() {
    while (capture.size() >= 2 && capture[capture.size() - 1] == 0 &&
           capture[capture.size() - 2] == 0) {
        capture.resize(capture.size() - 2);
    }
}

static size_t Frames() {
    return capture.size() / 2;
}

static int Sample(size_t frame, int channel) {
    return capture[2 * frame + channel];
}

static bool IsSilent(size_t frame) {
    return std::abs(Sample(frame, 0)) <= silentLevel && std::abs(Sample(frame, 1)) <= silentLevel;
}

// The first frame of music: the output is exact silence until the music starts playing.
static size_t FindMusicStart() {
    size_t frame = 0;
    while (frame < Frames() && Sample(frame, 0) == 0 && Sample(frame, 1) == 0) {
        frame++;
    }
    return frame;
}

// Largest change from the frame before, over both channels.
static int JumpAt(size_t frame) {
    return std::max(std::abs(Sample(frame, 0) - Sample(frame - 1, 0)),
                    std::abs(Sample(frame, 1) - Sample(frame - 1, 1)));
}

static int Percentile(std::vector<int>& values, double fraction) {
    size_t at = (size_t)(fraction * (double)(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + (long)at, values.end());
    return values[at];
}

static int Check(size_t start) {
    const size_t loop = musicLoopFrames, seam = start + loop;
    bool ok = true;

    double energy = 0.0;
    int peak = 0;
    for (size_t f = start; f < seam; f++) {
        energy += (double)Sample(f, 0) * Sample(f, 0) + (double)Sample(f, 1) * Sample(f, 1);
        peak = std::max(peak, std::max(std::abs(Sample(f, 0)), std::abs(Sample(f, 1))));
    }
    double rms = std::sqrt(energy / (2.0 * (double)loop));
    std::printf("music starts at frame %zu, first seam at %zu; rms %.0f (%.1f dBFS), peak %d "
                "(%.2f dBFS)\n",
                start, seam, rms, 20.0 * std::log10(rms / 32768.0), peak,
                20.0 * std::log10(peak / 32768.0));
    if (rms < audibleRms) {
        std::printf("FAIL: the music is not audible\n");
        ok = false;
    }
    if (peak >= 32767) {
        std::printf("FAIL: the music reaches full scale (clipped)\n");
        ok = false;
    }

    // Every frame after the first loop repeats the frame one loop earlier: no gap, no drift.
    size_t differing = 0;
    for (size_t f = seam; f < Frames(); f++) {
        if (Sample(f, 0) != Sample(f - loop, 0) || Sample(f, 1) != Sample(f - loop, 1)) {
            differing++;
        }
    }
    std::printf("frames after the seam differing from one loop earlier: %zu of %zu\n", differing,
                Frames() - seam);
    if (differing != 0) {
        std::printf("FAIL: the music does not repeat with its loop length\n");
        ok = false;
    }

    size_t run = 0, longest = 0;
    for (size_t f = start; f < Frames(); f++) {
        run = IsSilent(f) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::printf("longest silence after the music started: %zu frames (%.2f ms)\n", longest,
                1000.0 * (double)longest / (double)musicRate);
    if (longest > maxSilentFrames) {
        std::printf("FAIL: silence longer than 5 ms\n");
        ok = false;
    }

    // The music's own sample-to-sample changes, within the loop (the seam is not part of it).
    std::vector<int> jumps;
    jumps.reserve(loop);
    for (size_t f = start + 1; f < seam; f++) {
        jumps.push_back(JumpAt(f));
    }
    int largest = *std::max_element(jumps.begin(), jumps.end());
    int median = Percentile(jumps, 0.5), p99 = Percentile(jumps, 0.99);
    int seamJump = JumpAt(seam), nearSeam = 0;
    for (size_t f = seam - seamWindow; f <= seam + seamWindow; f++) {
        nearSeam = std::max(nearSeam, JumpAt(f));
    }
    std::printf("jump at the seam %d, largest within %d frames of it %d; the music's own: median "
                "%d, 99th percentile %d, largest %d\n",
                seamJump, seamWindow, nearSeam, median, p99, largest);
    if (seamJump > p99 || nearSeam > largest) {
        std::printf("FAIL: the seam jumps more than the music does\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc != 3 || !ReadCapture(argv[2])) {
        std::fprintf(stderr, "usage: music_seam_check ready|check|quiet <capture.raw>\n");
        return 2;
    }
    if (std::strcmp(argv[1], "quiet") != 0) {
        DropTrailingSilence();
    }
    size_t start = FindMusicStart();
    bool enough = start < Frames() && Frames() >= start + musicLoopFrames + marginFrames;
    if (std::strcmp(argv[1], "ready") == 0) {
        return enough ? 0 : 1;
    }
    if (std::strcmp(argv[1], "quiet") == 0) {
        std::printf("%zu frames captured, first sound at frame %zu\n", Frames(), start);
        return start == Frames() && Frames() > 0 ? 0 : 1;
    }
    if (!enough) {
        std::printf("FAIL: %zu frames captured, music from frame %zu: less than one loop\n",
                    Frames(), start);
        return 1;
    }
    return Check(start);
}
