// bench_frame [rounds]: loads the whole demo in a real 800 x 600 window, then times three kinds
// of frame in turn, each as the frame plus the swap (the swap is where llvmpipe rasterises):
//   floor      clear + backdrop, the least any frame costs;
//   demo       RenderFrame, what the demo draws;
//   reference  the same geometry under the same state, sent the fastest fixed-function way:
//              vertex buffer objects and glDrawArrays, the 512 flakes transformed on the CPU
//              and sent as three batches (additive blending makes their order irrelevant).
// The glyph and snowflake triangles for the reference are recorded from the demo's own list
// compilation by wrapping the few GL calls that build them. Run from the build folder with
// DISPLAY set; SDL_AUDIODRIVER=dummy keeps the sound system quiet.
#define GL_GLEXT_PROTOTYPES
#include "app/loading.h"
#include "assets/textures.h"
#include "platform/sys.h"
#include "scene/backdrop.h"
#include "scene/clock.h"
#include "scene/frame.h"
#include "scene/logo.h"
#include "scene/logo_testing.h"
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"
#include "scene/particles.h"
#include "scene/particles_testing.h"
#include "scene/scroller.h"
#include "scene/scroller_testing.h"
#include "scene/snowflake.h"
#include "scene/snowflake_testing.h"
#include "tests/gl_window.h"

#include "bench/bench_clock.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <dlfcn.h>
#include <map>
#include <vector>

// --- recording the lists' triangles ----------------------------------------------------------
struct RecordedVertex {
    // Three floats of normal, then three of position, with a stride of 24 bytes. DrawRecorded
    // describes this layout to GL, with normals at offset 0 and positions at 12, so the two must
    // change together.
    float normal[3];
    float position[3];
};

// Keyed by list name, filled while the wrappers below see a list being compiled and read by
// BuildReference. Looking up a name that was not recorded creates an empty entry, which simply
// counts as no vertices.
static std::map<GLuint, std::vector<RecordedVertex>> recordedLists;
static std::vector<RecordedVertex> primitive; // vertices since glBegin
// 0 between lists. GL does not use 0 as a list name, so the value doubles as the "not recording"
// flag.
static GLuint recordingList = 0;
static GLenum primitiveMode = 0;
// Starts at GL's own initial normal. GL gives a vertex whatever normal is current when it is sent,
// so the value has to outlast single vertices and primitives.
static float currentNormal[3] = {0.0f, 0.0f, 1.0f};

// Finds the library's function behind a wrapper of the same name. RTLD_NEXT searches only the
// objects after this program; an ordinary lookup could return the wrapper itself, which would then
// call itself without end. Each wrapper keeps the result in a static, so the search runs once per
// function.
template <typename F> static F Real(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        std::fprintf(stderr, "bench_frame: no %s in libGL\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(symbol);
}

// Pairs the position with the current normal. Outside a list nothing is stored, so immediate-mode
// drawing during the frames does not gather vertices here.
static void RecordVertex(double x, double y, double z) {
    if (recordingList)
        primitive.push_back({{currentNormal[0], currentNormal[1], currentNormal[2]},
                             {float(x), float(y), float(z)}});
}

// Turns the primitive just ended into separate triangles of the list being recorded.
static void FlushPrimitive() {
    std::vector<RecordedVertex>& out = recordedLists[recordingList];
    const size_t n = primitive.size();
    auto triangle = [&](size_t a, size_t b, size_t c) {
        out.push_back(primitive[a]);
        out.push_back(primitive[b]);
        out.push_back(primitive[c]);
    };
    // The bounds add to i because n is unsigned: n - 2 would wrap round for an empty primitive.
    // Leftover vertices are dropped, so 7 vertices of GL_TRIANGLES give 2 triangles. Odd triangles
    // of a strip swap their first two corners to keep the winding: 5 vertices give 0 1 2, then 2 1
    // 3, then 2 3 4. Modes not named here, such as lines, add nothing.
    if (primitiveMode == GL_TRIANGLES)
        for (size_t i = 0; i + 2 < n; i += 3)
            triangle(i, i + 1, i + 2);
    else if (primitiveMode == GL_QUADS)
        for (size_t i = 0; i + 3 < n; i += 4) {
            // Corners 0 1 2 3 become 0 1 2 and 0 2 3, which share a diagonal and keep the quad's
            // winding.
            triangle(i, i + 1, i + 2);
            triangle(i, i + 2, i + 3);
        }
    else if (primitiveMode == GL_TRIANGLE_FAN || primitiveMode == GL_POLYGON)
        for (size_t i = 1; i + 1 < n; ++i)
            triangle(0, i, i + 1);
    else if (primitiveMode == GL_TRIANGLE_STRIP)
        for (size_t i = 0; i + 2 < n; ++i)
            i % 2 ? triangle(i + 1, i, i + 2) : triangle(i, i + 1, i + 2);
    primitive.clear();
}

extern "C" {
// Defined in the program with C linkage, these functions take the place of the library's for the
// scene code linked in, and pass each call on. Compiling a list again replaces its contents in GL,
// so the earlier triangles are cleared here too.
void glNewList(GLuint list, GLenum mode) {
    static auto real = Real<void (*)(GLuint, GLenum)>("glNewList");
    recordingList = list;
    recordedLists[list].clear();
    real(list, mode);
}
void glEndList() {
    static auto real = Real<void (*)()>("glEndList");
    recordingList = 0;
    real();
}
void glBegin(GLenum mode) {
    static auto real = Real<void (*)(GLenum)>("glBegin");
    primitiveMode = mode;
    // Each primitive starts empty, because FlushPrimitive counts corners from index 0.
    primitive.clear();
    real(mode);
}
void glEnd() {
    static auto real = Real<void (*)()>("glEnd");
    if (recordingList)
        FlushPrimitive();
    real();
}
void glNormal3d(GLdouble x, GLdouble y, GLdouble z) {
    static auto real = Real<void (*)(GLdouble, GLdouble, GLdouble)>("glNormal3d");
    currentNormal[0] = float(x), currentNormal[1] = float(y), currentNormal[2] = float(z);
    real(x, y, z);
}
void glNormal3fv(const GLfloat* v) {
    static auto real = Real<void (*)(const GLfloat*)>("glNormal3fv");
    currentNormal[0] = v[0], currentNormal[1] = v[1], currentNormal[2] = v[2];
    real(v);
}
void glVertex3dv(const GLdouble* v) {
    static auto real = Real<void (*)(const GLdouble*)>("glVertex3dv");
    RecordVertex(v[0], v[1], v[2]);
    real(v);
}
void glVertex3fv(const GLfloat* v) {
    static auto real = Real<void (*)(const GLfloat*)>("glVertex3fv");
    RecordVertex(v[0], v[1], v[2]);
    real(v);
}
}

// --- the reference frame -----------------------------------------------------------------------
struct TexturedVertex {
    // Texture coordinates at offset 0 and position at 8, with a stride of 20 bytes, as
    // DrawTextured tells GL.
    float texCoord[2];
    float position[3];
};

static GLuint snowflakeBuffer, glyphBuffer, logoBuffer, flakeBuffer;
static GLsizei snowflakeVertexCount;
// Where each character code's triangles lie in glyphBuffer, counted in vertices rather than bytes,
// as glDrawArrays expects.
static GLint glyphFirst[256];
static GLsizei glyphCount[256];
static std::vector<TexturedVertex> flakeVertices[3]; // one batch per flake texture, slots 2..4

// With null data the storage is only reserved, to be filled later. The binding goes back to 0
// because, while a buffer is bound, GL reads array pointers as offsets into it.
static GLuint UploadBuffer(const void* data, size_t bytes, GLenum usage) {
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

// Must run after InitDemo, with the GL context current: by then the lists have been compiled and
// recorded, and snowflakeList and fontListBase name them.
static void BuildReference() {
    const std::vector<RecordedVertex>& flake = recordedLists[snowflakeList];
    snowflakeVertexCount = static_cast<GLsizei>(flake.size());
    snowflakeBuffer = UploadBuffer(flake.data(), flake.size() * sizeof flake[0], GL_STATIC_DRAW);
    std::vector<RecordedVertex> glyphs;
    for (int code = 0; code < 256; ++code) {
        const std::vector<RecordedVertex>& one = recordedLists[fontListBase + code];
        // The start is the number of vertices gathered so far. If code 0 had none and code 1 had
        // 36, code 1 would start at 0 and code 2 at 36.
        glyphFirst[code] = static_cast<GLint>(glyphs.size());
        glyphCount[code] = static_cast<GLsizei>(one.size());
        glyphs.insert(glyphs.end(), one.begin(), one.end());
    }
    glyphBuffer = UploadBuffer(glyphs.data(), glyphs.size() * sizeof glyphs[0], GL_STATIC_DRAW);
    const float w = 0.47f, h = 0.4f;
    const TexturedVertex logo[4] = {
        {{0, 1}, {-w, h, 0}}, {{1, 1}, {w, h, 0}}, {{1, 0}, {w, -h, 0}}, {{0, 0}, {-w, -h, 0}}};
    logoBuffer = UploadBuffer(logo, sizeof logo, GL_STATIC_DRAW);
    // Four corners for every flake, whatever their split between textures: 512 flakes take 512 * 4
    // * 20 = 40,960 bytes.
    flakeBuffer = UploadBuffer(nullptr, particleCount * 4 * sizeof(TexturedVertex), GL_STREAM_DRAW);
    // One texture could have all the flakes, so each batch gets room for the full number and the
    // timed frames need not grow it.
    for (auto& batch : flakeVertices)
        batch.reserve(particleCount * 4);
}

// Draws a range of recorded triangles. The pointer arguments are byte offsets, since a buffer is
// bound. The arrays and the binding are switched off again so that the next draw, here or in the
// demo's own code, does not inherit them.
static void DrawRecorded(GLuint buffer, GLint first, GLsizei count) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(RecordedVertex), nullptr);
    glVertexPointer(3, GL_FLOAT, sizeof(RecordedVertex),
                    reinterpret_cast<void*>(offsetof(RecordedVertex, position)));
    glDrawArrays(GL_TRIANGLES, first, count);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

static void DrawTextured(GLuint buffer, GLint first, GLsizei count) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TexturedVertex), nullptr);
    glVertexPointer(3, GL_FLOAT, sizeof(TexturedVertex),
                    reinterpret_cast<void*>(offsetof(TexturedVertex, position)));
    glDrawArrays(GL_QUADS, first, count);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Sphere mapping derives texture coordinates from the normals, which is why recorded vertices
// carry normals and no coordinates. Texture generation is still on at return: ReferenceScroller
// relies on it and turns it off.
static void ReferenceSnowflake() {
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 3.5f);
    glRotatef(demoClock * 8.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, textureSlot[6]);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    DrawRecorded(snowflakeBuffer, 0, snowflakeVertexCount);
    glPopMatrix();
}

static void ReferenceScroller() {
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, textureSlot[5]);
    for (const ScrollerCell& cell : scrollerState.scrollerCells) {
        // Plain char may be signed: byte 200 would become -56 and index before the tables.
        const unsigned char code = static_cast<unsigned char>(cell.text[0]);
        if (glyphCount[code] == 0)
            continue;
        // Each letter is moved by its own matrix, so the shared glyph vertices stay untouched in
        // their buffer.
        glPushMatrix();
        glTranslatef(cell.x, cell.y, cell.z);
        DrawRecorded(glyphBuffer, glyphFirst[code], glyphCount[code]);
        glPopMatrix();
    }
    // Ends what ReferenceSnowflake switched on. The logo and the flakes bring their own texture
    // coordinates, which generation would override, and both need blending.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_BLEND);
}

static void ReferenceLogo() {
    glPushMatrix();
    // An offset of 8 gives 8 * 0.00125 - 2.2 = -2.19 in x.
    glTranslatef(static_cast<float>(logoState.logoJitterX * 0.00125 - 2.2),
                 static_cast<float>(logoState.logoJitterY * 0.00125 - 1.7), 0.0f);
    glBindTexture(GL_TEXTURE_2D, textureSlot[8]);
    // The first pass multiplies the picture by the texture, so white leaves it alone and black
    // blots it out. The second pass adds its texture on top. The blend function set at the end is
    // the one the flakes are drawn with.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    DrawTextured(logoBuffer, 0, 4);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, textureSlot[7]);
    DrawTextured(logoBuffer, 0, 4);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPopMatrix();
}

// Each flake's corners go through its translation and turns on the CPU; the camera stays on GL.
static void ReferenceParticles() {
    const float pi = 3.14159265358979f;
    for (auto& batch : flakeVertices)
        batch.clear();
    for (Particle& flake : particles) {
        const float a = flake.angle * pi / 180.0f, c = std::cos(a), s = std::sin(a);
        // Each row is u, v, x, y, going round the quad from its top left corner.
        const float corners[4][4] = {{0, 1, -1, 1}, {0, 0, -1, -1}, {1, 0, 1, -1}, {1, 1, 1, 1}};
        for (const auto& k : corners) {
            float x = k[2], y = k[3], z = 0.0f;
            if (flake.spinMode == 1) { // about x first, then y, as the matrix stack applies them
                // Both new values need the old y and z, hence the temporaries. At 90 degrees (c =
                // 0, s = 1) the corner (-1, 1, 0) goes to (-1, 0, 1) about x, then to (1, 0, 1)
                // about y.
                const float y1 = c * y - s * z, z1 = s * y + c * z;
                y = y1, z = z1;
                const float x2 = c * x + s * z, z2 = -s * x + c * z;
                x = x2, z = z2;
            } else {
                // A turn about z alone: at 90 degrees the corner (-1, 1) goes to (-1, -1).
                const float x1 = c * x - s * y, y1 = s * x + c * y;
                x = x1, y = y1;
            }
            // The slot must be 2 to 4 to index a batch. The position is added after the turn, so a
            // flake spins about its own centre.
            flakeVertices[flake.slot - 2].push_back(
                {{k[0], k[1]}, {x + flake.x, y + flake.y, z + flake.z}});
        }
        // Drawing itself moves the angle on, so drawing the same picture twice needs the particles
        // restored in between, as CompareReference does.
        flake.angle += 1.0f;
    }
    // The batches are packed back to back, and first counts vertices: sizes of 8, 4 and 0 start at
    // 0, 8 and 12. The drawing loop below must walk them in the same order to find the same
    // starts.
    glBindBuffer(GL_ARRAY_BUFFER, flakeBuffer);
    GLint first = 0;
    for (const auto& batch : flakeVertices) {
        glBufferSubData(GL_ARRAY_BUFFER, first * sizeof(TexturedVertex),
                        batch.size() * sizeof(TexturedVertex), batch.data());
        first += static_cast<GLint>(batch.size());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    first = 0;
    for (int slot = 2; slot <= 4; ++slot) {
        const GLsizei count = static_cast<GLsizei>(flakeVertices[slot - 2].size());
        glBindTexture(GL_TEXTURE_2D, textureSlot[slot]);
        DrawTextured(flakeBuffer, first, count);
        first += count;
    }
}

// gluLookAt multiplies the current matrix, so without the identity the camera would pile up from
// frame to frame. The eye sits at z = 5, which puts the snowflake at z = 3.5 only 1.5 units in
// front of it.
static void StartFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

static void FloorFrame() {
    StartFrame();
    DrawBackdrop();
}

// RenderFrame's stages with every draw sent the reference way; the scene moves on the same.
static void ReferenceFrame() {
    // The order carries state: the snowflake leaves texture generation on for the letters, and the
    // logo leaves the blend function for the flakes. The snowflake uses the clock before it
    // advances, while the letters and the logo use values already stepped for this frame.
    StartFrame();
    DrawBackdrop();
    ReferenceSnowflake();
    AdvanceScroller();
    ReferenceScroller();
    StepLogoOverlay();
    ReferenceLogo();
    ReferenceParticles();
    UpdateParticles();
    AdvanceDemoClock();
}

static void DemoFrame() {
    RenderFrame();
}
// --- timing ------------------------------------------------------------------------------------
static double submitMs; // the last frame's time before the swap: sending, not rasterising

static double cpuMs; // the last frame's processor time, over all of the process's threads

// Because threads add up, this can outrun the wall clock: four threads busy for 5 ms count as 20
// ms.
static double CpuNowMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Returns the wall time of the frame with its swap, and leaves the other two measures in submitMs
// and cpuMs, which the next call overwrites.
static double TimeFrame(void (*frame)()) {
    const double cpuStart = CpuNowMs();
    const double start = NowMs();
    frame();
    submitMs = NowMs() - start;
    SysSwapBuffers();
    // Waits until GL has completed the work, so that this frame's rasterising is not charged to
    // the next one.
    glFinish();
    cpuMs = CpuNowMs() - cpuStart;
    return NowMs() - start;
}

// Draws one frame both ways from the same scene state and compares the pictures, so that the
// reference is known to draw what the demo draws.
static void CompareReference() {
    static uint8_t demo[800 * 600 * 3], reference[800 * 600 * 3];
    static ScrollerCell cells[scrollerCellCount];
    static Particle flakes[particleCount];
    // RenderFrame moves the scene on, so everything that affects the picture is saved first and
    // put back before the second drawing. Scene state added later that changes between frames
    // belongs in this set too, or the pictures will differ for that reason alone.
    std::copy(std::begin(scrollerState.scrollerCells), std::end(scrollerState.scrollerCells),
              cells);
    std::copy(std::begin(particles), std::end(particles), flakes);
    const int start = scrollerState.scrollStart, countdown = scrollerState.scrollCountdown;
    const float clock = demoClock, fast = scrollerState.wavePhaseFast,
                slow = scrollerState.wavePhaseSlow;
    const int jitter = logoState.logoJitterCountdown, jitterX = logoState.logoJitterX,
              jitterY = logoState.logoJitterY;
    logoState.logoJitterCountdown = 1; // no new offsets in this frame: the reference keeps them
    RenderFrame();
    ReadTestFrame(demo);
    std::copy(cells, cells + scrollerCellCount, scrollerState.scrollerCells);
    std::copy(flakes, flakes + particleCount, particles);
    scrollerState.scrollStart = start, scrollerState.scrollCountdown = countdown, demoClock = clock;
    scrollerState.wavePhaseFast = fast, scrollerState.wavePhaseSlow = slow;
    logoState.logoJitterX = jitterX, logoState.logoJitterY = jitterY,
    logoState.logoJitterCountdown = jitter;
    ReferenceFrame();
    ReadTestFrame(reference);
    long differing = 0;
    int worst = 0;
    // Compares 800 * 600 * 3 = 1,440,000 channel values one by one. 120 against 122 is not
    // counted, 120 against 123 is; the largest difference takes in the small ones as well.
    for (size_t i = 0; i < sizeof demo; ++i) {
        const int d = std::abs(int(demo[i]) - int(reference[i]));
        differing += d > 2;
        worst = std::max(worst, d);
    }
    std::printf("reference vs demo picture: %ld of %zu channel values differ by more than 2, "
                "largest difference %d\n",
                differing, sizeof demo, worst);
}

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which max raises to one round, so the statistics
    // below have samples to work on.
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 10);
    const int framesPerTurn = 30;
    if (!OpenTestWindow()) {
        std::fprintf(stderr, "bench_frame: no window (is DISPLAY set?)\n");
        return 1;
    }
    const double loadStart = NowMs();
    InitDemo();
    std::printf("InitDemo: %.1f ms\n", NowMs() - loadStart);
    BuildReference();
    std::printf("reference: %d snowflake triangles, glyph lists recorded for codes 0-255\n",
                snowflakeVertexCount / 3);

    // The order matters: the ratios printed last take floor, demo and reference as indices 0, 1
    // and 2.
    struct Kind {
        const char* name;
        void (*frame)();
        std::vector<double> times;
        std::vector<double> submit;
        std::vector<double> cpu;
    } kinds[3] = {{"floor", FloorFrame, {}, {}, {}},
                  {"demo", DemoFrame, {}, {}, {}},
                  {"reference", ReferenceFrame, {}, {}, {}}};
    for (int i = 0; i < 40; ++i)
        RenderFrame(); // past the first refill, so that letters show
    // Done once letters show, so that the comparison covers the glyphs too, and before any timing.
    CompareReference();
    for (int i = 0; i < 20; ++i) // warm-up: caches, llvmpipe's shader variants
        for (Kind& kind : kinds)
            TimeFrame(kind.frame);
    // Turns alternate so that a busy machine weighs on all three alike.
    for (int round = 0; round < rounds; ++round)
        for (Kind& kind : kinds)
            for (int i = 0; i < framesPerTurn; ++i) {
                kind.times.push_back(TimeFrame(kind.frame));
                // Read straight after the call above, while the globals still describe that frame.
                kind.submit.push_back(submitMs);
                kind.cpu.push_back(cpuMs);
            }
    // GL keeps an error flag until it is read, so one check after the loops is enough and costs
    // the timed frames nothing.
    if (glGetError() != GL_NO_ERROR)
        std::printf("GL error raised during the run\n");
    std::printf("%-9s %7s %12s %9s %14s %15s\n", "frame", "frames", "median (ms)", "p95",
                "before swap", "processor time");
    for (Kind& kind : kinds) {
        std::vector<double>& t = kind.times;
        // Sorted for the 95th percentile, which is read by position: with 300 samples it is
        // t[285]. Median sorts a copy of its own, so the other two vectors can stay in frame
        // order.
        std::sort(t.begin(), t.end());
        std::printf("%-9s %7zu %12.2f %9.2f %14.2f %15.2f\n", kind.name, t.size(), Median(t),
                    t[t.size() * 95 / 100], Median(kind.submit), Median(kind.cpu));
    }
    // Processor time counts the work of all of llvmpipe's threads and suffers less from a
    // busy machine than the wall clock does.
    std::printf("demo / reference: %.3f wall, %.3f processor; demo / floor: %.3f wall\n",
                Median(kinds[1].times) / Median(kinds[2].times),
                Median(kinds[1].cpu) / Median(kinds[2].cpu),
                Median(kinds[1].times) / Median(kinds[0].times));
    return 0;
}
