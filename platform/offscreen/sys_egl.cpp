// The window system with no display: EGL on Mesa's surfaceless platform. The "window" is an
// offscreen buffer of the requested size with an RGBA 8/8/8/8 surface (alpha like the demo
// window's visual, so blending rounds the same), the context a compatibility-profile one.
// A swap ends the frame; there is no input, no timer and no display mode to switch.
#include "platform/sys.h"
#include "platform/sys_common.h"
#include "platform/offscreen/sys_egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The module's state: EGL's display, config, surface and context, and why a step failed.
static struct {
    SysWindowProc windowProc;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    int surfaceWidth, surfaceHeight;
    EglSysBoxHandler boxHandler;
    char failure[256];
} egl;

static void Fail(const char* what) {
    snprintf(egl.failure, sizeof egl.failure, "%s (EGL error 0x%04x)", what,
             static_cast<unsigned>(eglGetError()));
}

void EglSysSetBoxHandler(EglSysBoxHandler handler) {
    egl.boxHandler = handler;
}

const char* EglSysFailure() {
    return egl.failure;
}

SysAnswer SysShowMessageBox(const char* text, const char* caption, int style) {
    if (!egl.boxHandler)
        return SysTellUnshownBox(text, caption, style);
    egl.boxHandler(text, caption);
    return SysBoxDefaultAnswer(style);
}

// Depth 32 first, as the demo window has it; 24 where the driver has no 32.
static bool ChooseConfig() {
    for (EGLint depth : {32, 24}) {
        const EGLint wanted[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 depth,
                                 EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(egl.display, wanted, &egl.config, 1, &count) && count == 1)
            return true;
    }
    Fail("no RGBA 8/8/8/8 pbuffer config with a depth buffer for desktop OpenGL");
    return false;
}

// Starts EGL on the surfaceless platform with the config the surface needs; at once when it runs.
static bool StartEgl() {
    if (egl.display != EGL_NO_DISPLAY)
        return true;
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !strstr(extensions, "EGL_MESA_platform_surfaceless")) {
        Fail("EGL has no surfaceless platform (Mesa's EGL is needed)");
        return false;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        Fail("EGL has no eglGetPlatformDisplayEXT");
        return false;
    }
    egl.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (egl.display == EGL_NO_DISPLAY || !eglInitialize(egl.display, &major, &minor)) {
        Fail("cannot start EGL on the surfaceless platform");
        egl.display = EGL_NO_DISPLAY;
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Fail("EGL offers no desktop OpenGL");
        SysUnregisterWindowClass();
        return false;
    }
    if (!ChooseConfig()) {
        SysUnregisterWindowClass();
        return false;
    }
    return true;
}

bool SysRegisterWindowClass(SysWindowProc proc) {
    egl.windowProc = proc;
    return StartEgl();
}

bool EglSysLargestSurface(int* width, int* height) {
    if (!StartEgl())
        return false;
    EGLint maxWidth = 0, maxHeight = 0;
    eglGetConfigAttrib(egl.display, egl.config, EGL_MAX_PBUFFER_WIDTH, &maxWidth);
    eglGetConfigAttrib(egl.display, egl.config, EGL_MAX_PBUFFER_HEIGHT, &maxHeight);
    *width = maxWidth;
    *height = maxHeight;
    return true;
}

bool SysUnregisterWindowClass() {
    if (egl.display == EGL_NO_DISPLAY)
        return true;
        // Terminating unloads the driver: a sanitised build looks for leaks while it is loaded.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    const bool done = eglTerminate(egl.display);
    eglReleaseThread();
    egl.display = EGL_NO_DISPLAY;
    return done;
}

bool SysChangeDisplayMode(int, int, int) {
    return false;
}
void SysRestoreDisplayMode() {}
void SysShowPointer(bool) {}

void SysGetScreenSize(int* width, int* height) {
    *width = egl.surfaceWidth;
    *height = egl.surfaceHeight;
}

SysCreateResult SysCreateWindow(const char*, int, int, int width, int height, int, int, bool) {
    if (egl.display == EGL_NO_DISPLAY)
        return sysCreateNoWindow;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    egl.surface = eglCreatePbufferSurface(egl.display, egl.config, size);
    if (egl.surface == EGL_NO_SURFACE) {
        Fail("cannot make the offscreen surface");
        return sysCreateNoWindow;
    }
    egl.surfaceWidth = width;
    egl.surfaceHeight = height;
    return sysCreateOk;
}

bool SysDestroyWindow() {
    if (egl.surface == EGL_NO_SURFACE)
        return true;
    const bool done = eglDestroySurface(egl.display, egl.surface);
    egl.surface = EGL_NO_SURFACE;
    return done;
}

bool SysCreateContext() {
    // No attributes: Mesa gives its newest compatibility profile, with display lists, immediate
    // mode and everything GLU needs.
    egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, nullptr);
    if (egl.context == EGL_NO_CONTEXT) {
        Fail("cannot make an OpenGL context");
        return false;
    }
    return true;
}

bool SysMakeCurrent(bool current) {
    const bool done =
        current ? eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context)
                : eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!done)
        Fail(current ? "cannot make the context current" : "cannot release the context");
    return done;
}

bool SysDeleteContext() {
    if (egl.context == EGL_NO_CONTEXT)
        return true;
    const bool done = eglDestroyContext(egl.display, egl.context);
    egl.context = EGL_NO_CONTEXT;
    return done;
}

void SysShowWindow() {
    SysTellShown(egl.windowProc, egl.surfaceWidth, egl.surfaceHeight);
}

// The frame is complete in the buffer; whoever films it reads it back from there.
void SysSwapBuffers() {
    glFlush();
}

// A frame per pass, as fast as they come.
int SysWaitForDueFrames() {
    return 1;
}

bool SysPeekMessage(SysMessage*) {
    return false;
}
void SysWaitMessage() {}
int32_t SysDispatchMessage(const SysMessage* message) {
    return egl.windowProc ? egl.windowProc(message->kind, message->param, message->extra) : 0;
}
void SysPostQuitMessage(int) {}
void SysSetTimer() {}
int32_t SysDefaultWindowProc(uint32_t, uint32_t, int32_t) {
    return 0;
}
