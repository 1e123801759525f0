// bench_music [runs] [file]: times decoding a music file (default data/namaste.mp3) into the
// looping sample as the demo does: decoding starts ahead on its thread, and the end of loading
// takes the result into the sample. Prints the times and the peak resident memory of the
// process (VmHWM). Run from the build folder; needs no display.
#include "platform/sound.h"

#include "bench/bench_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

// The process's peak resident memory so far, as /proc reports it ("123456 kB").
static void PrintPeakMemory() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            std::printf("peak resident memory (VmHWM):%s", line + 6);
    if (status)
        std::fclose(status);
}

int main(int argc, char** argv) {
    int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 10);
    const char* musicFile = argc > 2 ? argv[2] : "data/namaste.mp3";
    struct stat info;
    if (stat(musicFile, &info) != 0) {
        std::fprintf(stderr, "bench_music: %s missing; run from the build folder\n", musicFile);
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0); // no sound card needed; an explicit choice wins
    double start = NowMs();
    if (!StartSoundSystem()) {
        std::fprintf(stderr, "bench_music: the sound system does not start\n");
        return 1;
    }
    std::printf("sound system start: %.1f ms\n", NowMs() - start);
    std::vector<double> times;
    bool loaded = true;
    for (int run = 0; run < runs; run++) {
        start = NowMs();
        PrefetchSoundSample(musicFile);
        loaded = LoadSoundSample(musicFile) && loaded;
        times.push_back(NowMs() - start);
    }
    StopSoundSystem();
    double first = times[0];
    std::sort(times.begin(), times.end());
    std::printf("%s: %lld bytes, %s; load first %.1f ms, median %.1f ms, min %.1f ms, max %.1f "
                "ms over %d runs\n",
                musicFile, (long long)info.st_size, loaded ? "plays" : "NO SOUND", first,
                times[times.size() / 2], times.front(), times.back(), runs);
    PrintPeakMemory();
    return 0;
}
