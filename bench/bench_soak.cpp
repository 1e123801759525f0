// bench_soak [frames] (default 100 000): the whole scene in a real 800 x 600 window, frames drawn
// back to back (RenderFrame, the swap, the message queue drained as the main loop does). Every
// frame: no GL error, demoClock equal bit for bit to its own float stepping, the scroller's
// wraps noted; resident memory sampled after loading and every 10 000 frames. Prints a table and
// a verdict; exits 1 when a check fails. Run from the build folder with DISPLAY set.
#include "app/loading.h"
#include "platform/sys.h"
#include "scene/clock.h"
#include "scene/frame.h"
#include "scene/scroller.h"
#include "scene/scroller_testing.h"
#include "scene/tables/scroll_text.h"
#include "tests/gl_window.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum : int { sampleInterval = 10000, maxSamples = 64, maxWraps = 64, maxErrorsShown = 8 };

// Resident memory beyond the 10 000-frame sample that still counts as flat: allocator and
// driver pools move a little on their own, a per-frame leak of a few bytes does not fit in it.
static const long flatToleranceKb = 1024;

struct MemorySample {
    long frame;
    long rssKb;
    long peakKb;
    double elapsedS;
};

static struct {
    MemorySample samples[maxSamples];
    int sampleCount;
    long wrapFrames[maxWraps];
    int wrapCount;
    long errorCount;
    long firstErrorFrame;
    GLenum errorsShown[maxErrorsShown];
    int errorsShownCount;
    long clockMismatches;
    long firstMismatchFrame;
    float mismatchClock, mismatchModel;
} soak;

// One "Vm...:" field of /proc/self/status, in kB; -1 when it cannot be read.
static long ReadStatusKb(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::atol(line + length + 1);
            break;
        }
    std::fclose(status);
    return value;
}

static void TakeSample(long frame, double startMs) {
    if (soak.sampleCount == maxSamples)
        return;
    MemorySample* sample = &soak.samples[soak.sampleCount++];
    sample->frame = frame;
    sample->rssKb = ReadStatusKb("VmRSS");
    sample->peakKb = ReadStatusKb("VmHWM");
    sample->elapsedS = (NowMs() - startMs) / 1000.0;
    std::printf("%9ld  %9ld  %9ld  %9.1f\n", sample->frame, sample->rssKb, sample->peakKb,
                sample->elapsedS);
    std::fflush(stdout);
}

static void DrainMessages() {
    SysMessage message = {};
    while (SysPeekMessage(&message))
        if (message.kind != SYS_MSG_QUIT)
            SysDispatchMessage(&message);
}

static void CheckGlErrors(long frame) {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (soak.errorCount++ == 0)
            soak.firstErrorFrame = frame;
        if (soak.errorsShownCount < maxErrorsShown)
            soak.errorsShown[soak.errorsShownCount++] = error;
    }
}

int main(int argc, char** argv) {
    const long frames = std::max(1L, argc > 1 ? std::atol(argv[1]) : 100000L);
    if (!OpenTestWindow()) {
        std::fprintf(stderr, "bench_soak: no window (is DISPLAY set?)\n");
        return 1;
    }
    // The row starts over at the refill that meets the terminator in cell 59, one refill per
    // 13 frames and the first refill showing text index 0.
    const long terminatorIndex = std::strchr(scrollText, '%') - scrollText;
    const long firstWrapFrame = 13L * (terminatorIndex - (scrollerCellCount - 1) + 1);
    const long wrapPeriod = 13L * (terminatorIndex - (scrollerCellCount - 1));
    std::printf("bench_soak: %ld frames; terminator at text index %ld: first wrap expected after "
                "frame %ld, then every %ld frames\n",
                frames, terminatorIndex, firstWrapFrame, wrapPeriod);

    const double startMs = NowMs();
    InitDemo();
    CheckGlErrors(0);
    std::printf("InitDemo: %.1f ms\n\n    frame     VmRSS kB  VmHWM kB   elapsed s\n",
                NowMs() - startMs);
    TakeSample(0, startMs);

    float model = -65535.0f;
    int previousStart = scrollerState.scrollStart;
    const double framesStartMs = NowMs();
    for (long frame = 1; frame <= frames; ++frame) {
        if (std::memcmp(&demoClock, &model, sizeof model) != 0 && soak.clockMismatches++ == 0) {
            soak.firstMismatchFrame = frame;
            soak.mismatchClock = demoClock;
            soak.mismatchModel = model;
        }
        RenderFrame();
        SysSwapBuffers();
        DrainMessages();
        CheckGlErrors(frame);
        model = static_cast<float>(static_cast<double>(model) + 0.1);

        // The refill that meets the terminator leaves scrollerState.scrollStart at 1, below where
        // it was.
        if (scrollerState.scrollStart < previousStart) {
            if (soak.wrapCount < maxWraps)
                soak.wrapFrames[soak.wrapCount] = frame;
            soak.wrapCount++;
        }
        previousStart = scrollerState.scrollStart;
        if (frame % sampleInterval == 0 || frame == frames)
            TakeSample(frame, startMs);
    }
    if (std::memcmp(&demoClock, &model, sizeof model) != 0 && soak.clockMismatches++ == 0) {
        soak.firstMismatchFrame = frames + 1;
        soak.mismatchClock = demoClock;
        soak.mismatchModel = model;
    }
    const double frameMs = (NowMs() - framesStartMs) / static_cast<double>(frames);

    const MemorySample& loaded = soak.samples[0];
    const MemorySample& last = soak.samples[soak.sampleCount - 1];
    // Flatness is judged from the first sample after warm-up, when the driver's caches are full.
    const MemorySample& warm = soak.sampleCount > 2 ? soak.samples[1] : loaded;
    const bool glClean = soak.errorCount == 0;
    const bool clockExact = soak.clockMismatches == 0;
    const bool wrapped = soak.wrapCount > 0;
    const bool memoryFlat = last.rssKb - warm.rssKb <= flatToleranceKb;

    std::printf("\n%ld frames, %.2f ms per frame; final demoClock %.9g\n", frames, frameMs,
                static_cast<double>(demoClock));
    std::printf("GL errors: %ld", soak.errorCount);
    if (!glClean) {
        std::printf(" (first after frame %ld:", soak.firstErrorFrame);
        for (int i = 0; i < soak.errorsShownCount; i++)
            std::printf(" 0x%04x", soak.errorsShown[i]);
        std::printf(")");
    }
    std::printf("\ndemoClock: %s", clockExact ? "bit-exact with float stepping" : "DIFFERS");
    if (!clockExact)
        std::printf(" in %ld frames, first before frame %ld: %.9g, expected %.9g",
                    soak.clockMismatches, soak.firstMismatchFrame,
                    static_cast<double>(soak.mismatchClock),
                    static_cast<double>(soak.mismatchModel));
    std::printf("\nscroller wraps: %d, after frames", soak.wrapCount);
    for (int i = 0; i < std::min(soak.wrapCount, static_cast<int>(maxWraps)); i++)
        std::printf(" %ld", soak.wrapFrames[i]);
    std::printf("%s\n", wrapped ? "" : " (none)");
    std::printf("VmRSS: after load %ld kB, after frame %ld %ld kB, at end %ld kB; growth from "
                "load %+ld kB, from frame %ld %+ld kB (flat within %ld kB)\n",
                loaded.rssKb, warm.frame, warm.rssKb, last.rssKb, last.rssKb - loaded.rssKb,
                warm.frame, last.rssKb - warm.rssKb, flatToleranceKb);
    std::printf("VmHWM (peak): after load %ld kB, at end %ld kB (%+ld kB)\n", loaded.peakKb,
                last.peakKb, last.peakKb - loaded.peakKb);
    const bool pass = glClean && clockExact && wrapped && memoryFlat;
    std::printf("verdict: %s: GL errors %ld, clock %s, scroller wrapped %d times, memory %s "
                "(RSS %ld -> %ld kB, peak %ld -> %ld kB)\n",
                pass ? "PASS" : "FAIL", soak.errorCount, clockExact ? "exact" : "differs",
                soak.wrapCount, memoryFlat ? "flat" : "grows", loaded.rssKb, last.rssKb,
                loaded.peakKb, last.peakKb);
    return pass ? 0 : 1;
}
