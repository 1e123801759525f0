// The GL layer's own processor time per frame: the demo's RenderFrame drawn through the layer
// over an OpenGL ES 2 that draws nothing (bench/gles2_null.cpp), so what is timed is the scene's
// and the layer's own work, the part the browser runs as wasm before WebGL takes over; and what
// the layer sends per frame (calls, draws, bytes uploaded), and the heap allocations made while
// the frames are drawn (this program takes over malloc, calloc and realloc to count them).
//   bench_gl_layer [rounds]   (default 10 rounds of 300 frames; run in the build folder)
#include "app/loading.h"
#include "app/view.h"
#include "bench/bench_clock.h"
#include "bench/gles2_null.h"
#include "platform/data_root.h"
#include "platform/gl1.h"
#include "platform/process.h"
#include "scene/frame.h"
#include "scene/random.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

static bool countingAllocations;
static long allocations;

extern "C" void* malloc(size_t size) {
    allocations += countingAllocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    allocations += countingAllocations;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
    allocations += countingAllocations;
    return __libc_realloc(pointer, size);
}

static double ThreadCpuMs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int framesPerRound = 300;
    StartProcess("bench_gl_layer");
    FindDataRoot();
    if (!StartGlLayer())
        return 1;
    ResizeScene(800, 600);
    const double loadStart = NowMs();
    LoadDemoScene();
    const double loadMs = NowMs() - loadStart;
    SeedRandom(1);
    for (int frame = 0; frame < 50; ++frame)
        RenderFrame();
    std::vector<double> processor, wall;
    processor.reserve(rounds);
    wall.reserve(rounds);
    glesNullCounts = GlesNullCounts{};
    countingAllocations = true;
    for (int round = 0; round < rounds; ++round) {
        const double cpuStart = ThreadCpuMs(), wallStart = NowMs();
        for (int frame = 0; frame < framesPerRound; ++frame)
            RenderFrame();
        processor.push_back((ThreadCpuMs() - cpuStart) / framesPerRound);
        wall.push_back((NowMs() - wallStart) / framesPerRound);
    }
    countingAllocations = false;
    const double frames = double(rounds) * framesPerRound;
    std::sort(processor.begin(), processor.end());
    std::printf("loading through the layer (no drawing): %.1f ms\n", loadMs);
    std::printf("%d rounds of %d frames, RenderFrame through the layer over a GLES2 that draws "
                "nothing\n",
                rounds, framesPerRound);
    std::printf("per frame (ms)     median      min      max\n");
    std::printf("processor time   %8.3f %8.3f %8.3f\n", Median(processor), processor.front(),
                processor.back());
    std::sort(wall.begin(), wall.end());
    std::printf("wall clock       %8.3f %8.3f %8.3f\n", Median(wall), wall.front(), wall.back());
    std::printf("per frame: %.0f GL calls, %.0f draws of %.0f vertices, %.0f buffer uploads of "
                "%.1f kB, %.0f matrix uniforms\n",
                glesNullCounts.calls / frames, glesNullCounts.draws / frames,
                glesNullCounts.vertices / frames, glesNullCounts.uploads / frames,
                glesNullCounts.uploadedBytes / frames / 1024.0, glesNullCounts.uniforms / frames);
    std::printf("heap allocations while the frames were drawn: %ld\n", allocations);
    UnloadDemoScene();
    StopGlLayer();
    return 0;
}
