// Opens one real window for the process, the way the demo does, minus the loading sequence.
#include "tests/gl_window.h"

#include "app/view.h"
#include "platform/sys.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdlib>

static bool windowOpen;

// Every message gets the system's default handling (which lets the window be made at all).
static int32_t IgnoreMessages(uint32_t kind, uint32_t param, int32_t extra) {
    return SysDefaultWindowProc(kind, param, extra);
}

// The context and the window go before the process ends, in the order the demo closes its own.
// Left to the exit handlers, llvmpipe's teardown now and then waits for ever for a rasteriser
// thread that has already gone.
static void CloseTestWindow() {
    glFinish();
    SysMakeCurrent(false);
    SysDeleteContext();
    SysDestroyWindow();
    SysUnregisterWindowClass();
}

bool OpenTestWindow() {
    if (windowOpen)
        return true;
    if (!SysRegisterWindowClass(IgnoreMessages))
        return false;
    if (SysCreateWindow("Frostlume test", 0, 0, screenWidth, screenHeight, 32, 32, false) !=
            sysCreateOk ||
        !SysCreateContext() || !SysMakeCurrent(true))
        return false;
    SysShowWindow();
    ResizeScene(screenWidth, screenHeight);
    windowOpen = true;
    atexit(CloseTestWindow);
    return true;
}

void ReadTestPixel(int x, int y, uint8_t rgb[3]) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void ReadTestFrame(uint8_t* rgb) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

unsigned MakeTestTexture(uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t texels[4][3] = {
        {red, green, blue}, {red, green, blue}, {red, green, blue}, {red, green, blue}};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

void StartTestFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}
