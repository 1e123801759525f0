// bench_font [runs]: times BuildSceneFont in a real window and counts the triangles of the
// printable glyphs (codes 32 to 126) through feedback mode. Run with DISPLAY set.
#include "platform/glyphs.h"
#include "platform/desktop/glyphs_testing.h"
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"
#include "tests/gl_window.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

static std::vector<GLfloat> feedback(1 << 22);

// Triangles of one glyph list as feedback reports them (walls' quads arrive as two each),
// split into those on the faces (front or back) and those of the walls.
static void CountTriangles(int code, long* faces, long* walls) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer((GLsizei)feedback.size(), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(fontListBase + code);
    GLint count = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (count < 0) {
        std::fprintf(stderr, "bench_font: feedback overflow at code %d\n", code);
        std::exit(1);
    }
    for (GLint i = 0; i < count;) {
        if (feedback[i] != (GLfloat)GL_POLYGON_TOKEN) {
            std::fprintf(stderr, "bench_font: unexpected token at code %d\n", code);
            std::exit(1);
        }
        int n = (int)feedback[i + 1];
        bool flat = true; // all corners at one window depth: a front or back face
        for (int k = 1; k < n; k++)
            flat = flat && feedback[i + 2 + 3 * k + 2] == feedback[i + 2 + 2];
        *(flat ? faces : walls) += n - 2;
        i += 2 + 3 * n;
    }
}

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    if (runs < 1)
        runs = 1;
    if (!OpenTestWindow()) {
        std::fprintf(stderr, "bench_font: no window (is DISPLAY set?)\n");
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (OpenGlyphFace("Courier New"))
        std::printf("font file: %s\n", GlyphFaceFile());
    else
        std::printf("font file: none found\n");
    CloseGlyphFace();

    std::vector<double> times;
    for (int run = 0; run < runs; run++) {
        if (fontListBase != 0)
            FreeSceneFont();
        fontListBase = 0;
        glFinish();
        double start = NowMs();
        BuildSceneFont();
        glFinish();
        times.push_back(NowMs() - start);
    }
    std::printf("BuildSceneFont: first %.1f ms, median %.1f ms, min %.1f ms over %d runs\n",
                times[0], Median(times), *std::min_element(times.begin(), times.end()), runs);

    long faces = 0, walls = 0, allFaces = 0, allWalls = 0;
    for (int code = 0; code < 256; code++) {
        long f = 0, w = 0;
        CountTriangles(code, &f, &w);
        if (code >= 32 && code <= 126) {
            faces += f;
            walls += w;
        }
        allFaces += f;
        allWalls += w;
    }
    std::printf("printable glyphs 32-126: %ld triangles (%ld on front and back, %ld in walls)\n",
                faces + walls, faces, walls);
    std::printf("all 256 codes: %ld triangles (%ld on front and back, %ld in walls)\n",
                allFaces + allWalls, allFaces, allWalls);
    FreeSceneFont();
    return 0;
}
