/*
 * Creates the demo's window and GL context step by step and takes them down again in reverse.
 * Creation goes from class and display mode to window, context and projection, then loads the
 * scene into the current context. Two flags record what exists, so one teardown serves both a
 * creation that failed halfway and the normal end. The fullscreen flag is shared with the callers
 * and decides whether teardown restores the desktop.
 */
#include "app/window.h"

#include "app/loading.h"
#include "app/main_loop.h"
#include "app/view.h"
#include "assets/music.h"
#include "platform/sys.h"

bool isFullscreen = true;
static bool hasWindow;
static bool hasRenderContext;

static void TellCreationFailure(const char* text) {
    SysShowMessageBox(text, "ERROR", SYS_MB_OK | SYS_MB_ICONEXCLAMATION);
}

static bool FailAfterTeardown(const char* text) {
    // Teardown comes first, so in fullscreen the desktop's mode and the pointer are back before
    // the message box appears.
    DestroyDemoWindow();
    TellCreationFailure(text);
    return false;
}

bool OpenDemoSurface(const char* title, int width, int height, int colourBits, bool fullscreen) {
    isFullscreen = fullscreen;
    if (!SysRegisterWindowClass(DemoWindowProc)) {
        TellCreationFailure("Failed To Register The Window Class.");
        return false;
    }
    if (isFullscreen && !SysChangeDisplayMode(width, height, colourBits)) {
        const SysAnswer answer = SysShowMessageBox(
            "The requested fullscreen mode is not supported by\nyour video card. Use windowed "
            "mode instead?",
            "GL", SYS_MB_YESNO | SYS_MB_ICONEXCLAMATION);
        if (answer != SYS_ID_YES) {
            SysShowMessageBox("Program will now close.", "ERROR", SYS_MB_OK | SYS_MB_ICONERROR);
            return false;
        }
        // From here on the run counts as windowed: the window is centred, and teardown leaves the
        // display mode and pointer alone.
        isFullscreen = false;
    }
    int x = 0, y = 0;
    if (isFullscreen) {
        SysShowPointer(false);
    } else {
        int displayWidth, displayHeight;
        SysGetScreenSize(&displayWidth, &displayHeight);
        // Centres the window: 800 by 600 on a 1920 by 1080 display gives x = 960 - 400 = 560 and y
        // = 540 - 300 = 240.
        x = displayWidth / 2 - width / 2;
        y = displayHeight / 2 - height / 2;
    }
    const SysCreateResult created =
        SysCreateWindow(title, x, y, width, height, colourBits, 32, isFullscreen);
    // Here the pixel format is chosen with the window, so without one there is no window.
    if (created == sysCreateNoPixelFormat)
        return FailAfterTeardown("Can't find a suitable pixelformat.");
    if (created != sysCreateOk)
        return FailAfterTeardown("Window Creation Error.");
    hasWindow = true;
    if (!SysCreateContext())
        return FailAfterTeardown("Can't create a GL rendering context.");
    hasRenderContext = true;
    if (!SysMakeCurrent(true))
        return FailAfterTeardown("Can't activate the GL rendering context.");
    SysShowWindow();
    // Makes GL calls, so it must follow SysMakeCurrent.
    ResizeScene(width, height);
    return true;
}

bool CreateDemoWindow(const char* title, int width, int height, int colourBits, bool fullscreen) {
    if (!OpenDemoSurface(title, width, height, colourBits, fullscreen))
        return false;
    // A sound system that fails to start exits the process inside this call instead of returning
    // false.
    if (!InitDemo())
        return FailAfterTeardown("Initialization failed.");
    return true;
}

static void TellShutdownFailure(const char* text) {
    SysShowMessageBox(text, "SHUTDOWN ERROR", SYS_MB_OK | SYS_MB_ICONINFORMATION);
}

void DestroyDemoWindow() {
    if (isFullscreen) {
        SysRestoreDisplayMode();
        SysShowPointer(true);
    }
    if (hasRenderContext) {
        // The context is detached before it is deleted, and deleted while its window still exists.
        if (!SysMakeCurrent(false))
            TellShutdownFailure("Release of DC and RC failed.");
        if (!SysDeleteContext())
            TellShutdownFailure("Release rendering context failed.");
        hasRenderContext = false;
    }
    if (hasWindow) {
        if (!SysDestroyWindow())
            TellShutdownFailure("Could not release hWnd.");
        hasWindow = false;
    }
    if (!SysUnregisterWindowClass())
        TellShutdownFailure("Could not unregister class.");
    if (soundStarted)
        CloseSound();
}
