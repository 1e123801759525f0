// bench_frame [frames]: loads the whole demo in a real window, then times RenderFrame plus the
// swap over many frames (the swap is where llvmpipe rasterises). Run from the build folder with
// DISPLAY set; SDL_AUDIODRIVER=dummy keeps the sound system quiet.
#include "assets/textures.h"
#include "platform/sys.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int frames = std::max(1, argc > 1 ? std::atoi(argv[1]) : 300);
    if (!OpenTestWindow()) {
        std::fprintf(stderr, "bench_frame: no window (is DISPLAY set?)\n");
        return 1;
    }
    const double loadStart = NowMs();
    InitDemo();
    std::printf("InitDemo: %.1f ms\n", NowMs() - loadStart);
    std::vector<double> times;
    times.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        const double start = NowMs();
        RenderFrame();
        SysSwapBuffers();
        glFinish();
        times.push_back(NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("%d frames: mean %.2f ms (%.1f fps), median %.2f, p95 %.2f, max %.2f ms\n", frames,
                sum / frames, 1000.0 * frames / sum, times[frames / 2], times[frames * 95 / 100],
                times.back());
    return 0;
}
