// bench_capture [rounds] [frames] [--sizes]: what filming costs against drawing. In alternating
// turns of the same run it times the demo's own frames (RenderFrame plus the swap, in an
// 800 x 600 window) and the capture program filming the same number of frames at 800 x 600,
// 60 fps, into an MP4 at the default quality (its drawing, read-back and encoding together, as
// it reports them), wall clock and processor time, and the same length filmed at 30 fps, where
// every other demo frame is stepped without being drawn. Prints the medians, capture / demo and
// the real-time factors (video seconds per wall second). With --sizes it also films the whole loop
// into each container at the defaults and prints the file size, the bit rate and the filming time
// (wall clock and processor). Run from the build folder with
// DISPLAY set; the capture itself needs no display.
#include "app/loading.h"
#include "platform/calendar.h"
#include "platform/sys.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static double CpuNowMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The demo's frames: per-frame wall and processor milliseconds of a turn.
static void TimeDemoFrames(int frames, double* wallMs, double* cpuMs) {
    const double cpuStart = CpuNowMs();
    const double start = NowMs();
    for (int i = 0; i < frames; ++i) {
        RenderFrame();
        SysSwapBuffers();
    }
    glFinish();
    *wallMs = (NowMs() - start) / frames;
    *cpuMs = (CpuNowMs() - cpuStart) / frames;
}

// Runs the capture; its filming seconds from its last line, its processor time from the kernel.
static bool RunCapture(const std::string& output, const std::string& options, double* filmingS,
                       double* cpuS, double* videoS = nullptr) {
    const std::string command = "exec ./frostlume-capture '" + output + "' -y --seed 1 " + options +
                                " 2>&1 >/dev/null | tail -n1";
    rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char line[1024] = "";
    if (!fgets(line, sizeof line, pipe))
        line[0] = '\0'; // no line: "filmed in" is not found below
    pclose(pipe);
    getrusage(RUSAGE_CHILDREN, &after);
    const char* filmed = strstr(line, "filmed in ");
    if (!filmed || sscanf(filmed, "filmed in %lf", filmingS) != 1) {
        fprintf(stderr, "bench_capture: the capture said: %s", line);
        return false;
    }
    const char* length = strstr(line, " frames, ");
    if (videoS && (!length || sscanf(length, " frames, %lf", videoS) != 1))
        return false;
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    *cpuS = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
            seconds(before.ru_stime);
    return true;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 5;
    const int frames = argc > 2 ? atoi(argv[2]) : 300;
    const bool sizes = argc > 3 && strcmp(argv[3], "--sizes") == 0;
    if (!OpenTestWindow()) {
        fprintf(stderr, "bench_capture: no window (is DISPLAY set?)\n");
        return 1;
    }
    FixCalendarSeconds(1);
    LoadDemoScene();
    char folder[] = "/tmp/bench-capture-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string output = std::string(folder) + "/bench.mp4";
    const std::string length = "--seconds " + std::to_string(frames / 60.0);
    std::vector<double> demoWall, demoCpu, captureWall, captureCpu, halfRateS;
    for (int round = 0; round < rounds; ++round) {
        double wallMs, cpuMs, filmingS, cpuS;
        TimeDemoFrames(frames, &wallMs, &cpuMs);
        demoWall.push_back(wallMs);
        demoCpu.push_back(cpuMs);
        if (!RunCapture(output, length, &filmingS, &cpuS))
            return 1;
        captureWall.push_back(filmingS * 1e3 / frames);
        // The processor time includes loading; fine for a comparison of the same run's turns.
        captureCpu.push_back(cpuS * 1e3 / frames);
        if (!RunCapture(output, length + " --fps 30", &filmingS, &cpuS))
            return 1;
        halfRateS.push_back(filmingS);
    }
    const double demo = Median(demoWall), capture = Median(captureWall);
    printf("turns: %d of %d frames each, 800 x 600\n", rounds, frames);
    printf("demo frame (RenderFrame + swap, window on Xvfb): %.2f ms wall, %.2f ms processor\n",
           demo, Median(demoCpu));
    printf("capture per video frame (draw + read-back + H.264/AAC, 60 fps, default quality): "
           "%.2f ms wall, %.2f ms processor (loading included)\n",
           capture, Median(captureCpu));
    printf("capture / demo: %.2f wall\n", capture / demo);
    printf("real-time factor at 60 fps: %.2f video seconds per wall second\n",
           1000.0 / 60.0 / capture);
    printf("at 30 fps (every other demo frame stepped, not drawn): filmed in %.2f s against %.2f s "
           "at 60 fps, real-time factor %.2f\n",
           Median(halfRateS), capture * frames / 1e3, frames / 60.0 / Median(halfRateS));
    if (sizes) {
        for (const char* extension : {"mp4", "mkv", "webm"}) {
            const std::string file = std::string(folder) + "/loop." + extension;
            double filmingS, cpuS, videoS;
            if (!RunCapture(file, "", &filmingS, &cpuS, &videoS))
                return 1;
            struct stat info;
            stat(file.c_str(), &info);
            printf("whole loop at the defaults, .%s: %.1f MB, %.2f Mbit/s over %.2f s (filmed in "
                   "%.0f s, %.2fx real time, %.0f s processor)\n",
                   extension, info.st_size / 1e6, info.st_size * 8 / videoS / 1e6, videoS, filmingS,
                   videoS / filmingS, cpuS);
        }
    }
    [[maybe_unused]] const int removed =
        std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return 0;
}
