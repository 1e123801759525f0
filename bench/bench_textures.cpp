// bench_textures [runs]: times LoadAllTextures on the generated picture set in a real window.
// Run from the build folder (it reads data/1.jpg .. data/8.jpg) with DISPLAY set.
#include "assets/picture_loader.h"
#include "assets/textures.h"
#include "tests/gl_window.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

// Deletes the slots' textures so every run makes its eight textures afresh.
static void EmptySlots() {
    for (int slot = 1; slot <= 8; ++slot) {
        if (textureSlot[slot])
            glDeleteTextures(1, &textureSlot[slot]);
        textureSlot[slot] = 0;
    }
    glFinish();
}

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    if (runs < 1)
        runs = 1;
    // A missing picture would stop the run on a message box, so check the set first.
    for (int slot = 1; slot <= 8; ++slot) {
        char name[32];
        std::snprintf(name, sizeof name, "data/%d.jpg", slot);
        struct stat info;
        if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) {
            std::fprintf(stderr, "bench_textures: %s missing; run from the build folder\n", name);
            return 1;
        }
    }
    if (!OpenTestWindow()) {
        std::fprintf(stderr, "bench_textures: no window (is DISPLAY set?)\n");
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // The first run reads the files cold (or from the page cache, if they were just built).
    double start = NowMs();
    LoadAllTextures();
    glFinish();
    double first = NowMs() - start;
    for (int slot = 1; slot <= 8; ++slot)
        if (!textureSlot[slot])
            std::fprintf(stderr, "bench_textures: slot %d did not load\n", slot);

    std::vector<double> totals;
    std::vector<std::vector<double>> perSlot(9);
    for (int run = 0; run < runs; ++run) {
        EmptySlots();
        start = NowMs();
        LoadAllTextures();
        glFinish();
        totals.push_back(NowMs() - start);
        // One picture at a time, to see where the time goes.
        EmptySlots();
        for (int slot = 1; slot <= 8; ++slot) {
            char name[32];
            std::snprintf(name, sizeof name, "data/%d.jpg", slot);
            double t = NowMs();
            LoadPictureTexture(name, &textureSlot[slot]);
            glFinish();
            perSlot[slot].push_back(NowMs() - t);
        }
    }
    EmptySlots();

    double sum = 0;
    for (double t : totals)
        sum += t;
    std::printf("LoadAllTextures, first run: %.1f ms\n", first);
    std::printf(
        "LoadAllTextures, %d runs: median %.1f ms, min %.1f ms, max %.1f ms, mean %.1f ms\n", runs,
        Median(totals), *std::min_element(totals.begin(), totals.end()),
        *std::max_element(totals.begin(), totals.end()), sum / runs);
    for (int slot = 1; slot <= 8; ++slot) {
        struct stat info;
        char name[32];
        std::snprintf(name, sizeof name, "data/%d.jpg", slot);
        stat(name, &info);
        std::printf("  %s (%lld bytes): median %.2f ms\n", name,
                    static_cast<long long>(info.st_size), Median(perSlot[slot]));
    }
    return 0;
}
