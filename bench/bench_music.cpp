// bench_music [runs]: times decoding the whole music file into the looping sample, as the end of
// loading does. Run from the build folder (it reads data/namaste.mp3); needs no display.
#include "platform/sound.h"

#include "bench/bench_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

static const char* const musicFile = "data/namaste.mp3";

int main(int argc, char** argv) {
    int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 10);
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
    for (int run = 0; run < runs; run++) {
        start = NowMs();
        if (!LoadSoundSample(musicFile)) {
            std::fprintf(stderr, "bench_music: %s does not decode\n", musicFile);
            return 1;
        }
        times.push_back(NowMs() - start);
    }
    StopSoundSystem();
    double first = times[0];
    std::sort(times.begin(), times.end());
    std::printf("%s: %lld bytes; load first %.1f ms, median %.1f ms, min %.1f ms, max %.1f ms "
                "over %d runs\n",
                musicFile, (long long)info.st_size, first, times[times.size() / 2], times.front(),
                times.back(), runs);
    return 0;
}
