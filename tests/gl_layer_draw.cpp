// Draws the GL layer's comparison pictures into raw RGBA files (800 x 600, bottom row first):
// built plainly it draws with Mesa's own GL 1.1 (desktop OpenGL through EGL); built with
// FROSTLUME_GL_LAYER the very same calls go through the layer over Mesa's OpenGL ES 2.
//   gl_layer_draw DIR    writes DIR/NAME.rgba for every picture below; run in the build folder,
//                        where data/ is. Exit status 0, or 1 with the reason on stderr.
// The pictures: a few focused cases (sphere-mapped texture generation, blending and texture
// modulation, lists called through list bases with the base pushed and popped) and the demo's
// own loading bar, frames and letters, drawn by its real loading, frame and font code.
#include "app/loading.h"
#include "app/loading_testing.h"
#include "app/view.h"
#include "assets/textures.h"
#include "platform/data_root.h"
#include "platform/gl1.h"
#include "platform/process.h"
#include "scene/frame.h"
#include "scene/logo_testing.h"
#include "scene/outline_font.h"
#include "scene/random.h"
#include "scene/scroller_testing.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int width = 800, height = 600;
std::string outputFolder;
bool written = true;

bool OpenSurface() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return false;
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return false;
#if defined(FROSTLUME_GL_LAYER)
    const EGLenum api = EGL_OPENGL_ES_API;
    const EGLint renderable = EGL_OPENGL_ES2_BIT;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
#else
    const EGLenum api = EGL_OPENGL_API;
    const EGLint renderable = EGL_OPENGL_BIT;
    const EGLint contextAttributes[] = {EGL_NONE};
#endif
    // The alpha channel as the demo's window has it: blending rounds the same way.
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             renderable,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_ALPHA_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             24,
                             EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglBindAPI(api) || !eglChooseConfig(display, wanted, &config, 1, &count) || count != 1)
        return false;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, surface, surface, context))
        return false;
#if defined(FROSTLUME_GL_LAYER)
    return StartGlLayer();
#else
    return true;
#endif
}

void WritePicture(const char* name) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const std::string path = outputFolder + "/" + name + ".rgba";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(pixels.data(), 1, pixels.size(), file) != pixels.size()) {
        std::fprintf(stderr, "gl_layer_draw: cannot write %s\n", path.c_str());
        written = false;
    }
    if (file)
        std::fclose(file);
}

// The state every case starts from: the demo's perspective and camera, nothing enabled.
void StartCase(float red, float green, float blue) {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor3f(1.0f, 1.0f, 1.0f);
    glListBase(0);
    ResizeScene(width, height);
    glClearColor(red, green, blue, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

// A size x size texture: red rising to the right, green upwards, blue in 8-texel checks, and
// alpha (kept only with four components) rising to the right.
GLuint MakeTexture(int size, int components) {
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / (size - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (size - 1));
            p[2] = ((x / 8 + y / 8) & 1) ? 230 : 20;
            p[3] = static_cast<unsigned char>(x * 255 / (size - 1));
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, components, size, size, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels.data());
    return texture;
}

// A unit sphere of separate triangles with their normals, one glBegin per band of latitude.
void DrawSphere() {
    const int bands = 16, segments = 32;
    for (int band = 0; band < bands; ++band) {
        glBegin(GL_TRIANGLES);
        for (int segment = 0; segment < segments; ++segment) {
            GLfloat corner[4][3];
            for (int k = 0; k < 4; ++k) {
                const double theta = M_PI * (band + (k >= 2)) / bands;
                const double phi = 2.0 * M_PI * (segment + (k == 1 || k == 2)) / segments;
                corner[k][0] = static_cast<GLfloat>(std::sin(theta) * std::cos(phi));
                corner[k][1] = static_cast<GLfloat>(std::cos(theta));
                corner[k][2] = static_cast<GLfloat>(std::sin(theta) * std::sin(phi));
            }
            const int order[6] = {0, 1, 2, 0, 2, 3};
            for (int k : order) {
                glNormal3fv(corner[k]);
                glVertex3fv(corner[k]);
            }
        }
        glEnd();
    }
}

// Sphere-mapped spheres, turned about a slanted axis: drawn at once on the left and from a list
// on the right, over a textured quad with coordinates of its own and beside one with texture 0.
void DrawTexGenCase() {
    StartCase(0.1f, 0.1f, 0.1f);
    const GLuint texture = MakeTexture(64, 3);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-2.5f, -1.9f, -1.0f);
    glTexCoord2f(2.0f, 0.0f);
    glVertex3f(2.5f, -1.9f, -1.0f);
    glTexCoord2f(2.0f, 0.5f);
    glVertex3f(2.5f, -1.2f, -1.0f);
    glTexCoord2f(0.0f, 0.5f);
    glVertex3f(-2.5f, -1.2f, -1.0f);
    glEnd();
    // A slot whose picture failed binds texture 0: GL then draws without a texture.
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor3f(0.6f, 0.3f, 0.9f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 0.5f);
    glVertex3f(-2.5f, 1.5f, -1.0f);
    glVertex3f(-1.5f, 1.5f, -1.0f);
    glVertex3f(-1.5f, 1.9f, -1.0f);
    glVertex3f(-2.5f, 1.9f, -1.0f);
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    DrawSphere();
    glEndList();
    glPushMatrix();
    glTranslatef(-1.2f, 0.3f, 0.0f);
    glRotatef(37.0f, 1.0f, 2.0f, 3.0f);
    DrawSphere();
    glPopMatrix();
    glPushMatrix();
    glTranslatef(1.2f, 0.3f, -0.5f);
    glRotatef(-70.0f, 0.0f, 1.0f, 1.0f);
    glCallList(list);
    glPopMatrix();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    WritePicture("texgen");
    glDeleteLists(list, 1);
    glDeleteTextures(1, &texture);
}

// Textured quads blended three ways over a textured ground, each modulated by a colour; the
// added one takes the texture's alpha, which only a four-component texture keeps.
void DrawBlendCase() {
    StartCase(0.0f, 0.0f, 0.0f);
    const GLuint ground = MakeTexture(32, 3);
    const GLuint faded = MakeTexture(64, 4);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ground);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, width, 0.0, height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    auto quad = [](float left, float bottom, float right, float top) {
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(left, bottom, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(right, bottom, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(right, top, 0.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(left, top, 0.0f);
        glEnd();
    };
    glColor3f(0.9f, 0.8f, 0.7f);
    quad(0.0f, 0.0f, 800.0f, 600.0f);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, faded);
    struct Blend {
        GLenum source, destination;
        float red, green, blue;
        float left;
    };
    const Blend blends[] = {{GL_SRC_ALPHA, GL_ONE, 1.0f, 0.5f, 0.25f, 40.0f},
                            {GL_DST_COLOR, GL_ZERO, 0.75f, 1.0f, 1.0f, 290.0f},
                            {GL_ONE, GL_ONE, 0.3f, 0.3f, 0.6f, 540.0f}};
    for (const Blend& blend : blends) {
        glBlendFunc(blend.source, blend.destination);
        glColor3f(blend.red, blend.green, blend.blue);
        quad(blend.left, 150.0f, blend.left + 220.0f, 450.0f);
        glPushMatrix();
        glTranslatef(blend.left + 110.0f, 520.0f, 0.0f);
        glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
        quad(-50.0f, -50.0f, 50.0f, 50.0f);
        glPopMatrix();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glColor3ub(255, 255, 255);
    WritePicture("blend");
    const GLuint textures[2] = {ground, faded};
    glDeleteTextures(2, textures);
}

// One list: a coloured square (or one in the colour current at the call) that moves the pen
// on by its own width.
void CompileSquare(GLuint list, bool coloured, float red, float green, float blue) {
    glNewList(list, GL_COMPILE);
    if (coloured)
        glColor3f(red, green, blue);
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.5f, 0.0f, 0.0f);
    glVertex3f(0.5f, 0.5f, 0.0f);
    glVertex3f(0.0f, 0.5f, 0.0f);
    glEnd();
    glTranslated(0.6, 0.0, 0.0);
    glEndList();
}

// Rows of squares called through two list bases, the base pushed and popped around the second,
// and lists deleted and made again between calls.
void DrawListCase() {
    StartCase(0.2f, 0.2f, 0.3f);
    const GLuint first = glGenLists(2);
    CompileSquare(first, true, 1.0f, 0.0f, 0.0f);
    CompileSquare(first + 1, false, 0.0f, 0.0f, 0.0f);
    const GLuint second = glGenLists(3);
    CompileSquare(second, true, 0.0f, 1.0f, 0.0f);
    CompileSquare(second + 1, true, 0.0f, 1.0f, 1.0f);
    CompileSquare(second + 2, false, 0.0f, 0.0f, 0.0f);
    const GLubyte firstRow[] = {0, 1, 1, 0};
    const GLubyte secondRow[] = {2, 0, 1, 2, 1};
    auto row = [](float y, const GLubyte* codes, int count) {
        glPushMatrix();
        glTranslatef(-2.5f, y, 0.0f);
        glCallLists(count, GL_UNSIGNED_BYTE, codes);
        glPopMatrix();
    };
    glListBase(first);
    glColor3f(0.0f, 0.0f, 1.0f);
    row(1.2f, firstRow, 4);
    glPushAttrib(GL_LIST_BIT);
    glListBase(second);
    glColor3f(1.0f, 1.0f, 0.0f);
    row(0.4f, secondRow, 5);
    glPopAttrib();
    glColor3f(1.0f, 0.5f, 1.0f);
    row(-0.4f, firstRow, 4);
    // The first lists go and new ones take their names: the second set must stay as it was.
    glDeleteLists(first, 2);
    const GLuint third = glGenLists(1);
    CompileSquare(third, true, 1.0f, 1.0f, 1.0f);
    glListBase(second);
    row(-1.2f, secondRow, 5);
    glListBase(0);
    const GLubyte thirdRow[] = {static_cast<GLubyte>(third)};
    row(-1.9f, thirdRow, 1);
    WritePicture("lists");
    glDeleteLists(second, 3);
    glDeleteLists(third, 1);
}

int loadingBarsDrawn;

} // namespace

// The loading bar at 60 %: the fourth bar the loading draws.
void LoadingStepDone(const char* step) {
    if (std::strcmp(step, "loading bar") == 0 && ++loadingBarsDrawn == 4)
        WritePicture("loading");
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gl_layer_draw DIR\n");
        return 2;
    }
    outputFolder = argv[1];
    StartProcess("gl_layer_draw");
    FindDataRoot();
    if (!OpenSurface()) {
        std::fprintf(stderr, "gl_layer_draw: no offscreen context (EGL error 0x%04x)\n",
                     static_cast<unsigned>(eglGetError()));
        return 1;
    }
    DrawTexGenCase();
    DrawBlendCase();
    DrawListCase();

    ResizeScene(width, height);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ZERO);
    LoadDemoScene();
    SeedRandom(20261231);
    logoState = logoStateAtStart;
    for (int frame = 1; frame <= 150; ++frame) {
        RenderFrame();
        if (frame == 1 || frame == 40 || frame == 150) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%d", frame);
            WritePicture(name);
        }
    }
    // The scene's own letters up close: the font's lists called through its list base.
    StartCase(0.0f, 0.0f, 0.0f);
    StartScrollerChrome();
    glTranslatef(-2.4f, 0.2f, 0.0f);
    glRotatef(-25.0f, 0.0f, 1.0f, 0.0f);
    PrintOutlineText("Frostlume %d!", 2027);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glTranslatef(-2.0f, -1.2f, 0.0f);
    glRotatef(40.0f, 1.0f, 0.0f, 0.0f);
    PrintOutlineText("%s", "@ gjq {W}");
    WritePicture("letters");
    UnloadDemoScene();
    return written ? 0 : 1;
}
