// bench_startup [runs] [answer ms]: the time from the answer to "Fullscreen?"
// (windowed) to the first scene frame presented, broken down by loading step. The music starts
// decoding when the question comes up, as in the demo, and so does the preparation of what needs no
// GL; the answer comes after the given time (default 0: at once, the worst case; a viewer takes a
// second or so). Each run is a fresh process, as a viewer's start is, so caches of the process
// (fonts, shaders) start cold while the files stay in the page cache. The floor is what no loading
// can avoid (window and context, the six bar frames, the first frame); "total / floor" is each
// run's start-up over its own floor; "loading" is the total without the window and the first
// frame, and "from launch" the time from the process's start, the answer's wait included, to the
// first frame. Run from the build folder with DISPLAY set and SDL_AUDIODRIVER=dummy.
#include "app/loading.h"
#include "app/loading_testing.h"
#include "app/view.h"
#include "app/window.h"
#include "assets/music.h"
#include "platform/sys.h"
#include "scene/frame.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Series = std::map<std::string, std::vector<double>>;

static double stepStart;
static std::map<std::string, double> stepMs; // a run's time per step; the bars add up

void LoadingStepDone(const char* step) {
    const double now = NowMs();
    stepMs[step] += now - stepStart;
    stepStart = now;
}

// One start in this process: prints "step ms" lines on stdout.
// launchMs: the steady clock's reading when the process was started.
static int RunOnce(double launchMs, int answerMs) {
    PrefetchMusic();
    PrepareDemoScene();
    usleep(static_cast<useconds_t>(answerMs) * 1000);
    const double start = NowMs();
    stepStart = start;
    if (!CreateDemoWindow(demoTitle, screenWidth, screenHeight, 32, false))
        return 1;
    RenderFrame();
    SysSwapBuffers();
    glFinish();
    LoadingStepDone("first frame");
    const double end = NowMs();
    stepMs["total"] = end - start;
    stepMs["from launch"] = end - launchMs;
    // The loading's own steps: what comes between the window and the first frame.
    stepMs["loading"] = stepMs["total"] - stepMs["window and context"] - stepMs["first frame"];
    // What no loading can avoid: the window, the six bar frames and the first frame.
    stepMs["floor"] = stepMs["window and context"] + stepMs["loading bar"] + stepMs["first frame"];
    stepMs["total / floor"] = stepMs["total"] / stepMs["floor"];
    for (const auto& [step, ms] : stepMs)
        std::printf("%s\t%.3f\n", step.c_str(), ms);
    std::fflush(stdout);
    DestroyDemoWindow();
    return 0;
}

// The steps of one start, run in a fresh process: false when it failed.
static bool RunChild(const char* self, const char* answerMs, Series* all) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        char launch[32];
        std::snprintf(launch, sizeof launch, "%.3f", NowMs());
        execl("/proc/self/exe", self, "--once", answerMs, launch, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    FILE* lines = fdopen(pipeEnds[0], "r");
    char step[64];
    double ms;
    while (std::fscanf(lines, " %63[^\t]\t%lf", step, &ms) == 2)
        (*all)[step].push_back(ms);
    std::fclose(lines);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static void PrintSeries(Series& all, int runs, const char* answerMs) {
    const char* const steps[] = {
        "window and context", "loading bar", "textures",     "particles",   "font",  "scroller",
        "mesh list",          "sound start", "music load",   "first frame", "total", "loading",
        "from launch",        "floor",       "total / floor"};
    std::printf("%d runs, each a fresh process, answered after %s ms; milliseconds\n", runs,
                answerMs);
    std::printf("%-20s %8s %8s %8s %8s\n", "step", "first", "median", "min", "max");
    for (const char* step : steps) {
        std::vector<double>& t = all[step];
        if (t.empty())
            continue;
        const double first = t.front();
        std::sort(t.begin(), t.end());
        const char* format = std::strcmp(step, "total / floor") == 0
                                 ? "%-20s %8.3f %8.3f %8.3f %8.3f\n"
                                 : "%-20s %8.1f %8.1f %8.1f %8.1f\n";
        std::printf(format, step, first, Median(t), t.front(), t.back());
    }
}

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "--once") == 0)
        return RunOnce(std::atof(argv[3]), std::atoi(argv[2]));
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 7);
    const char* answerMs = argc > 2 ? argv[2] : "0";
    Series all;
    for (int run = 0; run < runs; ++run) {
        if (!RunChild(argv[0], answerMs, &all)) {
            std::fprintf(stderr, "bench_startup: run %d failed (is DISPLAY set?)\n", run + 1);
            return 1;
        }
    }
    PrintSeries(all, runs, answerMs);
    return 0;
}
