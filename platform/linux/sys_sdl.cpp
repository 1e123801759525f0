// The window system on SDL2: one OpenGL window, its messages, the frame timer, message boxes
// and the display-mode switch. On X11 the switch is shared with every other fullscreen demo on
// the display (display_guard.h) and let go of on every way out of the process: by the demo when
// it ends in order or calls exit, by the display guardian when it is killed or crashes. Elsewhere
// SDL switches the mode for the window and puts it back itself.
#include "platform/sys.h"
#include "platform/sys_common.h"

#include "platform/linux/display_guard.h"
#include "platform/report.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The frame timer is asked for 1 ms; as with the desktop's window timers, the shortest period
// it gets is 10 ms, so timer frames come at most 100 times a second.
static const Uint32 frameTimerPeriodMs = 10;

// The module's state. Only tickPending is touched by the timer's thread, atomically.
static struct {
    SysWindowProc windowProc;
    SDL_Window* window;
    SDL_GLContext glContext;
    bool videoStarted;
    bool modeBooked;
    // The mode this demo switched the display to itself (display_guard.h), and whether it has let
    // go of it while the window is away (minimised, or another window active).
    int switchedWidth, switchedHeight;
    bool awayFromSwitchedMode;
    SDL_TimerID frameTimer;
    bool frameTimerRefused;
    SDL_atomic_t tickPending;
    // The second message of an event that makes two (a minimised window's size and activation).
    SysMessage following;
    bool hasFollowing;
    bool quitPosted;
    int quitCode;
    bool exitHooksInstalled;
    // X protocol errors while the window and its context are made (see TrapXErrors).
    bool xErrorHandlerSet;
    // The window's own X id, to name it when the display refuses a request for it.
    unsigned long xWindow;
    bool xErrorsTrapped;
    char xErrorReason[256];
    bool childrenEndWithDemo;
    pid_t forkingProcess;
    // The named display could not be reached when a box was to be shown before video started.
    bool displayUnreachable;
    // The viewer has been told there is no display: boxes after that say nothing.
    bool noDisplayTold;
} sys;

static void HandleLostConnection();

// SDL key codes and the virtual-key codes the shell's key table is indexed by.
struct KeyMapping {
    SDL_Keycode key;
    uint32_t virtualKey;
};
static const KeyMapping keyMappings[] = {
    {SDLK_BACKSPACE, 8},     {SDLK_TAB, 9},         {SDLK_RETURN, 13},
    {SDLK_PAUSE, 19},        {SDLK_CAPSLOCK, 20},   {SDLK_ESCAPE, 27},
    {SDLK_SPACE, 32},        {SDLK_PAGEUP, 33},     {SDLK_PAGEDOWN, 34},
    {SDLK_END, 35},          {SDLK_HOME, 36},       {SDLK_LEFT, 37},
    {SDLK_UP, 38},           {SDLK_RIGHT, 39},      {SDLK_DOWN, 40},
    {SDLK_INSERT, 45},       {SDLK_DELETE, 46},     {SDLK_LSHIFT, 16},
    {SDLK_RSHIFT, 16},       {SDLK_LCTRL, 17},      {SDLK_RCTRL, 17},
    {SDLK_LALT, 18},         {SDLK_RALT, 18},       {SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, 107},     {SDLK_KP_MINUS, 109},  {SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, 111},   {SDLK_KP_ENTER, 13},   {SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, 187},      {SDLK_COMMA, 188},     {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190},      {SDLK_SLASH, 191},     {SDLK_BACKQUOTE, 192},
    {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},
};

static uint32_t MapVirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + static_cast<uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + static_cast<uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 112 + static_cast<uint32_t>(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return 97 + static_cast<uint32_t>(key - SDLK_KP_1);
    if (key == SDLK_KP_0)
        return 96;
    for (const KeyMapping& mapping : keyMappings)
        if (mapping.key == key)
            return mapping.virtualKey;
    return 0;
}

// Shutting video down closes the display, which unloads the GL driver; a leak found after that
// could no longer be traced into the driver's code. So a sanitised build checks for leaks here,
// once, while everything is still loaded, instead of at exit.
static void CheckLeaksBeforeVideoEnds() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

// Leaves the desktop in its own display mode when the process calls exit (unless another demo
// still holds the switched one). Signals keep their default action; the guardian covers those ends.
static void RestoreDesktopAtExit() {
    if (sys.window && (SDL_GetWindowFlags(sys.window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(sys.window, 0);
    if (sys.videoStarted) {
        CheckLeaksBeforeVideoEnds();
        SDL_Quit();
    }
    ReleaseDisplayMode();
}

static void InstallExitHooks() {
    if (sys.exitHooksInstalled)
        return;
    sys.exitHooksInstalled = true;
    atexit(RestoreDesktopAtExit);
}

// SDL shows each message box from a child process it forks. Every child forked from here on is
// killed when the process that forked it ends, however it ends, so no box of a dead demo stays
// on the screen holding the display (the display guardian lifts this for itself).
static void NoteForkingProcess() {
    sys.forkingProcess = getpid();
}
static void EndChildWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != sys.forkingProcess)
        _exit(1); // the parent ended before the line above took effect
}
static void EndChildrenWithDemo() {
    if (sys.childrenEndWithDemo)
        return;
    sys.childrenEndWithDemo = true;
    pthread_atfork(NoteForkingProcess, nullptr, EndChildWithParent);
}

// Whether the X display named in DISPLAY answers. A busy X server now and then drops a new
// connection before its setup is done (with many clients connecting at once), so one that
// fails gets a few more tries, as the video's start does.
static bool XDisplayAnswers() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            SDL_Delay(200);
        Display* display = XOpenDisplay(nullptr);
        if (display) {
            XCloseDisplay(display);
            return true;
        }
    }
    return false;
}

// Called when a box could not be shown before video started: notes whether that was for want of
// a display (SDL could not open it, or it does not answer now) rather than, say, of core fonts.
static void NoteWhetherDisplayMissed() {
    if (sys.videoStarted || !SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY"))
        return;
    if (strstr(SDL_GetError(), "open X11 display") || !XDisplayAnswers())
        sys.displayUnreachable = true;
}

// Whether a box shown before video started has a display to go to. SDL tries another box
// program (zenity) when its own box finds no X display, and takes that program's failure for an
// answer; so the display is looked for first: none named, or an X display that does not answer,
// is no display. A Wayland display is left to SDL, whose only box there is zenity.
static bool BoxHasDisplay() {
    if (sys.videoStarted || SDL_getenv("WAYLAND_DISPLAY"))
        return true;
    if (!SDL_getenv("DISPLAY"))
        return false;
    if (!XDisplayAnswers()) {
        sys.displayUnreachable = true;
        return false;
    }
    return true;
}

// Shows the box on SDL's own X11 box. The box runs in a child process with a connection of its
// own, which a busy X server may drop as it opens, though the display answers: the box is then
// shown again, a few times, before the default answer is taken.
static int ShowBox(const SDL_MessageBoxData& box, int* buttonId) {
    int result = SDL_ShowMessageBox(&box, buttonId);
    for (int attempt = 1; result < 0 && attempt < 5 && !sys.videoStarted && SDL_getenv("DISPLAY") &&
                          !SDL_getenv("WAYLAND_DISPLAY");
         ++attempt) {
        SDL_Delay(200);
        if (!XDisplayAnswers())
            break;
        result = SDL_ShowMessageBox(&box, buttonId);
    }
    return result;
}

SysAnswer SysShowMessageBox(const char* text, const char* caption, int style) {
    EndChildrenWithDemo();
    const bool yesNo = SysBoxAsksYesNo(style);
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, SYS_ID_YES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, SYS_ID_NO, "No"},
    };
    const SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
         SYS_ID_OK, "OK"},
    };
    // Once the viewer knows there is no display, a box that cannot be shown adds nothing.
    if (sys.noDisplayTold)
        return SysBoxDefaultAnswer(style);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((style & 0xF0) == SYS_MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((style & 0xF0) == SYS_MB_ICONEXCLAMATION)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData box = {};
    box.flags = flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = caption;
    box.message = text;
    box.numbuttons = yesNo ? 2 : 1;
    box.buttons = yesNo ? yesNoButtons : okButton;
    int buttonId = -1;
    // No box can be shown (no display, or no fonts to draw it): say it on stderr and take the
    // default button. A run whose first box found no display shows none on a display that came
    // up since either: it goes on as without a display, and ends.
    if (sys.displayUnreachable || !BoxHasDisplay() || ShowBox(box, &buttonId) < 0) {
        NoteWhetherDisplayMissed();
        return SysTellUnshownBox(text, caption, style);
    }
    // A box closed without a button (by the window manager, or zenity's Escape) is answered as
    // its Escape key answers it.
    for (int i = 0; i < box.numbuttons; ++i)
        if (box.buttons[i].buttonid == buttonId)
            return static_cast<SysAnswer>(buttonId);
    return SysBoxEscapeAnswer(style);
}

// Starts SDL's video on a driver that shows windows. Left to itself SDL falls back to drawing
// nowhere when there is no display: a window nobody sees or can close. A driver named in
// SDL_VIDEODRIVER is taken as asked. A busy X server gets a few more tries.
static bool StartVideo() {
    if (SDL_getenv("SDL_VIDEODRIVER"))
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) == 0;
    // When the question's box found no display, one that answers now came up since: nobody
    // chose its mode, the answer taken was only the box's default.
    if (sys.displayUnreachable) {
        Report("no display: no display found at %s when the question was asked",
               SDL_getenv("DISPLAY"));
        sys.noDisplayTold = true;
        return false;
    }
    const char* const drivers[] = {"x11", "wayland"};
    char firstError[256] = "no display found (is DISPLAY set?)";
    const bool displayNamed = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
    for (int attempt = 0; attempt < (displayNamed ? 5 : 1); ++attempt) {
        if (attempt > 0)
            SDL_Delay(200);
        for (const char* driver : drivers) {
            if (driver == drivers[1] && !SDL_getenv("WAYLAND_DISPLAY"))
                continue;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) == 0)
                return true;
            if (attempt == 0 && driver == drivers[0] && displayNamed)
                snprintf(firstError, sizeof firstError, "%s", SDL_GetError());
        }
    }
    // A display that answers is there: the video failed for another reason (no thread to be had).
    if (SDL_getenv("DISPLAY") && XDisplayAnswers()) {
        Report("cannot start the video: %s", firstError);
        return false;
    }
    Report("no display: %s", firstError);
    sys.noDisplayTold = true;
    return false;
}

bool SysRegisterWindowClass(SysWindowProc proc) {
    EndChildrenWithDemo();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (!StartVideo())
        return false;
    HandleLostConnection();
    sys.videoStarted = true;
    sys.windowProc = proc;
    InstallExitHooks();
    return true;
}

bool SysUnregisterWindowClass() {
    if (!sys.videoStarted)
        return false;
    if (sys.frameTimer) {
        SDL_RemoveTimer(sys.frameTimer);
        sys.frameTimer = 0;
    }
    CheckLeaksBeforeVideoEnds();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    // Closing the display puts back the error handler SDL found when it opened it.
    sys.xErrorHandlerSet = false;
    sys.xErrorsTrapped = false;
    sys.videoStarted = false;
    sys.windowProc = nullptr;
    return true;
}

// The SDL display the demo runs on. With several X screens (DISPLAY=:0.1) SDL lists the outputs of
// every screen, the first screen's first; the demo's is the primary output of the screen DISPLAY
// names (or its first output shown), found among SDL's displays by its name, its place and its
// number of modes. With one screen, and on other drivers, SDL's first display: the primary.
static int DemoDisplayIndex() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0 || SDL_GetNumVideoDisplays() < 2)
        return 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    int found = 0;
    XRRScreenResources* resources =
        ScreenCount(display) > 1 ? XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))
                                 : nullptr;
    const RROutput primary =
        resources ? XRRGetOutputPrimary(display, DefaultRootWindow(display)) : 0;
    for (int pass = 0; resources && pass < 2 && !found; ++pass)
        for (int i = 0; i < resources->noutput && !found; ++i) {
            if (pass == 0 && resources->outputs[i] != primary)
                continue;
            XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            XRRCrtcInfo* crtc = output && output->crtc && output->connection != RR_Disconnected
                                    ? XRRGetCrtcInfo(display, resources, output->crtc)
                                    : nullptr;
            int tied = -1;
            for (int index = 0; crtc && index < SDL_GetNumVideoDisplays(); ++index) {
                SDL_Rect bounds;
                const char* name = SDL_GetDisplayName(index);
                if (!name || strcmp(name, output->name) != 0 ||
                    SDL_GetDisplayBounds(index, &bounds) != 0 || bounds.x != crtc->x ||
                    bounds.y != crtc->y || bounds.w != static_cast<int>(crtc->width) ||
                    bounds.h != static_cast<int>(crtc->height))
                    continue;
                if (tied < 0)
                    tied = index;
                if (SDL_GetNumDisplayModes(index) == output->nmode) {
                    tied = index;
                    break;
                }
            }
            if (tied >= 0)
                found = tied;
            if (crtc)
                XRRFreeCrtcInfo(crtc);
            if (output)
                XRRFreeOutputInfo(output);
            if (crtc && tied < 0)
                break; // the screen's own output is not among SDL's: SDL's first display
        }
    if (resources)
        XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return found;
}

// SDL notes the desktop's mode when its video starts, and sets that note back whenever its
// fullscreen window leaves fullscreen, loses focus or goes away: with another demo still running
// fullscreen, or with a mode this demo switched to taken for the desktop's. Started again once
// the display shows width x height, it notes that mode as the desktop's and never switches.
static bool RestartVideoInMode(int width, int height) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(DemoDisplayIndex(), &desktop) == 0 && desktop.w == width &&
        desktop.h == height)
        return true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sys.xErrorHandlerSet = false;
    sys.xErrorsTrapped = false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        HandleLostConnection();
        return true;
    }
    Report("cannot start the video again in the new mode: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    sys.videoStarted = false;
    return false;
}

bool SysChangeDisplayMode(int width, int height, int bits) {
    (void)bits; // SDL keeps the desktop's pixel format; 32-bit colour is asked of the GL surface
    if (!sys.videoStarted)
        return false;
    // SDL's own calls report success for any request, so look at the mode the display offers.
    SDL_DisplayMode wanted = {0, width, height, 0, nullptr};
    SDL_DisplayMode closest;
    if (!SDL_GetClosestDisplayMode(DemoDisplayIndex(), &wanted, &closest))
        return false;
    if (closest.w != width || closest.h != height)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "x11") == 0) {
        switch (SwitchDisplayMode(width, height)) {
        case displaySwitched:
            if (!RestartVideoInMode(width, height)) {
                ReleaseDisplayMode();
                return false;
            }
            sys.modeBooked = true;
            sys.switchedWidth = width;
            sys.switchedHeight = height;
            sys.awayFromSwitchedMode = false;
            return true;
        case displayModeMissing:
            return false;
        case displayNotShared:
            break;
        }
    }
    // SDL switches when it makes the window fullscreen, and puts the mode back itself.
    sys.modeBooked = true;
    return true;
}

void SysRestoreDisplayMode() {
    if (sys.window && (SDL_GetWindowFlags(sys.window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(sys.window, 0);
    ReleaseDisplayMode();
    sys.modeBooked = false;
    sys.switchedWidth = 0;
    sys.switchedHeight = 0;
    sys.awayFromSwitchedMode = false;
}

// While the fullscreen window is minimised the desktop has its own mode back, and the switched
// one again once the window is restored. A fullscreen window that loses the focus to another
// one is minimised by SDL, so the same holds when another window is activated; with no window
// manager nothing minimises, and a second demo that takes the focus leaves the first one holding
// the mode they share. The events say when, the window's flags whether that still holds (a
// window minimised and restored again while the queue waited changes nothing). The window
// leaves SDL's fullscreen while away, and enters it again only after the switch: SDL sets its
// fullscreen mode itself when a fullscreen window comes back, and the switch would then find the
// display in that mode and note it as the desktop's. Where SDL switched the mode itself it does
// all of this on its own.
static void FollowWindowAway(Uint8 windowEvent) {
    if (!sys.window || !sys.switchedWidth)
        return;
    const bool minimised = (SDL_GetWindowFlags(sys.window) & SDL_WINDOW_MINIMIZED) != 0;
    const bool leaving = windowEvent == SDL_WINDOWEVENT_MINIMIZED && minimised;
    const bool returning =
        (windowEvent == SDL_WINDOWEVENT_RESTORED || windowEvent == SDL_WINDOWEVENT_FOCUS_GAINED) &&
        !minimised;
    if (leaving && !sys.awayFromSwitchedMode) {
        SDL_SetWindowFullscreen(sys.window, 0);
        ReleaseDisplayMode();
        sys.awayFromSwitchedMode = true;
    } else if (returning && sys.awayFromSwitchedMode) {
        // Back in the switched mode, or, should the display no longer offer it, still away.
        if (SwitchDisplayMode(sys.switchedWidth, sys.switchedHeight) != displaySwitched)
            return;
        sys.awayFromSwitchedMode = false;
        SDL_SetWindowFullscreen(sys.window, SDL_WINDOW_FULLSCREEN);
    }
}

void SysShowPointer(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SysGetScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(DemoDisplayIndex(), &mode) != 0) {
        *width = 0;
        *height = 0;
        return;
    }
    *width = mode.w;
    *height = mode.h;
}

// The display is gone for this demo: its connection lost (the server ended, or the connection cut
// as a desktop's force-quit does), or a request of the running window refused (the window
// destroyed under it). Xlib would end the process with exit, whose hooks wait on that connection,
// and a GL driver may assert on the window that is gone. So the process ends here at once with
// status 1, after one line; the hold on the display mode, kept on a connection of its own, is let
// go of first (should that connection fail too, the guardian does it). Whichever thread comes
// first ends the process; another one that comes meanwhile ends it too.
static void EndWithoutDisplay(const char* why) {
    static std::atomic<bool> ending(false);
    if (ending.exchange(true))
        _exit(1);
    Report("%s", why);
    ReleaseDisplayMode();
    _exit(1);
}

static int EndOnLostConnection(Display* display) {
    char why[256];
    snprintf(why, sizeof why, "lost the connection to the display %s",
             display ? DisplayString(display) : "");
    EndWithoutDisplay(why);
    return 0;
}

// Xlib ends the process on any protocol error; a GL library that cannot give this display a
// context (indirect GLX refused, no driver) causes one while the window and context are made.
// From window creation until the context is current such errors are kept instead, the first
// one as the reason, and the step that caused them fails. At any other time the display has
// refused the running window a request, and the demo ends.
static int KeepXError(Display* display, XErrorEvent* error) {
    char name[160] = "";
    XGetErrorText(display, error->error_code, name, sizeof name);
    if (!sys.xErrorsTrapped) {
        char why[512];
        snprintf(why, sizeof why, "%s (X error %s from request %d.%d)",
                 sys.xWindow && error->resourceid == sys.xWindow
                     ? "the window was destroyed"
                     : "the display refused the window a request",
                 name, error->request_code, error->minor_code);
        EndWithoutDisplay(why);
    }
    if (!sys.xErrorReason[0])
        snprintf(sys.xErrorReason, sizeof sys.xErrorReason, "X error %s from request %d.%d", name,
                 error->request_code, error->minor_code);
    return 0;
}

// Set again after each start of SDL's video, which sets Xlib's handlers of its own.
static void HandleLostConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "x11") == 0)
        XSetIOErrorHandler(EndOnLostConnection);
}

static void TrapXErrors() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0)
        return;
    HandleLostConnection();
    if (!sys.xErrorHandlerSet) {
        XSetErrorHandler(KeepXError);
        sys.xErrorHandlerSet = true;
    }
    sys.xErrorsTrapped = true;
    sys.xErrorReason[0] = '\0';
}

// The X id of an SDL window, 0 when it is not an X11 window.
static unsigned long XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        return info.info.x11.window;
    return 0;
}

// Waits until the X server has answered everything sent so far, so that its errors are in.
static void SyncWithX() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sys.window && SDL_GetWindowWMInfo(sys.window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

// True when the X server refused something since TrapXErrors.
static bool XErrorsSeen() {
    SyncWithX();
    return sys.xErrorsTrapped && sys.xErrorReason[0];
}

// The one line that gives the reason for a failed creation step.
static void TellReason(const char* step, const char* reason) {
    Report("%s: %s", step, reason && reason[0] ? reason : "unknown reason");
}

SysCreateResult SysCreateWindow(const char* title, int x, int y, int width, int height,
                                int colourBits, int depthBits, bool fullscreen) {
    (void)colourBits;
    if (!sys.videoStarted) {
        TellReason("cannot create the window", "the video is not started");
        return sysCreateNoWindow;
    }
    // The demo's display (the primary output) has its place on the screen added, so that with
    // several monitors the window opens on the primary one, and fullscreen switches that alone. On
    // another X screen than SDL's first, the window is made there and then placed.
    const int demoDisplay = DemoDisplayIndex();
    SDL_Rect primary;
    if (SDL_GetDisplayBounds(demoDisplay, &primary) == 0) {
        x += primary.x;
        y += primary.y;
    }
    const int madeX =
        demoDisplay ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(demoDisplay)) : x;
    const int madeY =
        demoDisplay ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(demoDisplay)) : y;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreen && sys.modeBooked)
        flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
    TrapXErrors();
    // The deepest depth buffer first; drivers without it get the next shallower one.
    const int depths[] = {depthBits, 24, 16};
    bool noVisual = false;
    char reason[256] = "";
    for (int depth : depths) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        sys.window = SDL_CreateWindow(title, madeX, madeY, width, height, flags);
        if (sys.window && demoDisplay && !(flags & SDL_WINDOW_FULLSCREEN))
            SDL_SetWindowPosition(sys.window, x, y);
        if (XErrorsSeen()) {
            if (sys.window)
                SDL_DestroyWindow(sys.window);
            sys.window = nullptr;
            TellReason("cannot create the window", sys.xErrorReason);
            return sysCreateNoWindow;
        }
        if (sys.window) {
            sys.xWindow = XWindowOf(sys.window);
            SDL_DisableScreenSaver();
            return sysCreateOk;
        }
        if (!reason[0])
            snprintf(reason, sizeof reason, "%s", SDL_GetError());
        noVisual = noVisual || strstr(SDL_GetError(), "visual") != nullptr;
    }
    TellReason(noVisual ? "no suitable pixel format" : "cannot create the window", reason);
    return noVisual ? sysCreateNoPixelFormat : sysCreateNoWindow;
}

bool SysDestroyWindow() {
    if (!sys.window)
        return false;
    SDL_DestroyWindow(sys.window);
    sys.window = nullptr;
    sys.xWindow = 0;
    SDL_EnableScreenSaver();
    return true;
}

bool SysCreateContext() {
    sys.glContext = SDL_GL_CreateContext(sys.window);
    if (XErrorsSeen()) {
        if (sys.glContext)
            SDL_GL_DeleteContext(sys.glContext);
        sys.glContext = nullptr;
        TellReason("cannot create the GL context", sys.xErrorReason);
        return false;
    }
    if (!sys.glContext)
        TellReason("cannot create the GL context", SDL_GetError());
    return sys.glContext != nullptr;
}

bool SysMakeCurrent(bool current) {
    if (!current)
        return SDL_GL_MakeCurrent(sys.window, nullptr) == 0;
    if (SDL_GL_MakeCurrent(sys.window, sys.glContext) != 0) {
        TellReason("cannot make the GL context current", SDL_GetError());
        return false;
    }
    if (XErrorsSeen()) {
        SDL_GL_MakeCurrent(sys.window, nullptr);
        TellReason("cannot make the GL context current", sys.xErrorReason);
        return false;
    }
    sys.xErrorsTrapped = false; // from here on an X error ends the process as usual
    return true;
}

bool SysDeleteContext() {
    if (!sys.glContext)
        return false;
    SDL_GL_DeleteContext(sys.glContext);
    sys.glContext = nullptr;
    return true;
}

void SysShowWindow() {
    SDL_ShowWindow(sys.window);
    SDL_RaiseWindow(sys.window);
    // As on other desktops, showing a window tells its procedure its size and activation.
    int width = 0, height = 0;
    SDL_GetWindowSize(sys.window, &width, &height);
    SysTellShown(sys.windowProc, width, height);
}

void SysSwapBuffers() {
    if (sys.window)
        SDL_GL_SwapWindow(sys.window);
}

// A frame per pass, as fast as they come.
int SysWaitForDueFrames() {
    return 1;
}

static bool TranslateEvent(const SDL_Event& event, SysMessage* message) {
    message->param = 0;
    message->extra = 0;
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        const uint32_t virtualKey = MapVirtualKey(event.key.keysym.sym);
        if (virtualKey == 0)
            return false;
        const bool down = event.type == SDL_KEYDOWN;
        if (event.key.keysym.mod & KMOD_ALT)
            message->kind = down ? SYS_MSG_SYSKEYDOWN : SYS_MSG_SYSKEYUP;
        else
            message->kind = down ? SYS_MSG_KEYDOWN : SYS_MSG_KEYUP;
        message->param = virtualKey;
        return true;
    }
    // Only the demo's own window speaks to its procedure.
    if (event.type != SDL_WINDOWEVENT ||
        (sys.window && event.window.windowID != SDL_GetWindowID(sys.window)))
        return false;
    FollowWindowAway(event.window.event);
    const uint32_t minimised =
        (sys.window && (SDL_GetWindowFlags(sys.window) & SDL_WINDOW_MINIMIZED)) ? 1u << 16 : 0u;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        message->kind = SYS_MSG_SIZE;
        message->extra = SysPackSize(event.window.data1, event.window.data2);
        return true;
    // As on the desktop a minimised window's client area is 0 x 0: the timer's frames then draw
    // into no pixels, and the window's own size comes back with it.
    case SDL_WINDOWEVENT_MINIMIZED:
        message->kind = SYS_MSG_ACTIVATE;
        message->param = 1u << 16;
        sys.following = {SYS_MSG_SIZE, 0, 0};
        sys.hasFollowing = true;
        return true;
    case SDL_WINDOWEVENT_RESTORED: {
        int width = 0, height = 0;
        SDL_GetWindowSize(sys.window, &width, &height);
        message->kind = SYS_MSG_SIZE;
        message->extra = SysPackSize(width, height);
        sys.following = {SYS_MSG_ACTIVATE, minimised | 1u, 0};
        sys.hasFollowing = true;
        return true;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        message->kind = SYS_MSG_ACTIVATE;
        message->param = minimised | 1u;
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        message->kind = SYS_MSG_ACTIVATE;
        message->param = minimised;
        return true;
    case SDL_WINDOWEVENT_CLOSE:
        message->kind = SYS_MSG_CLOSE;
        return true;
    default:
        return false;
    }
}

bool SysPeekMessage(SysMessage* message) {
    // The record keeps the last message taken until another one arrives.
    if (sys.hasFollowing) {
        sys.hasFollowing = false;
        *message = sys.following;
        return true;
    }
    SDL_Event event;
    SysMessage translated;
    while (SDL_PollEvent(&event))
        if (TranslateEvent(event, &translated)) {
            *message = translated;
            return true;
        }
    if (sys.quitPosted) {
        sys.quitPosted = false;
        message->kind = SYS_MSG_QUIT;
        message->param = static_cast<uint32_t>(sys.quitCode);
        message->extra = 0;
        return true;
    }
    // A tick is seen only when nothing else waits, and only one is ever pending.
    if (SDL_AtomicSet(&sys.tickPending, 0)) {
        message->kind = SYS_MSG_TIMER;
        message->param = 1;
        message->extra = 0;
        return true;
    }
    return false;
}

void SysWaitMessage() {
    if (sys.quitPosted || SDL_AtomicGet(&sys.tickPending))
        return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(frameTimerPeriodMs));
}

int32_t SysDispatchMessage(const SysMessage* message) {
    if (!sys.windowProc)
        return 0;
    return sys.windowProc(message->kind, message->param, message->extra);
}

void SysPostQuitMessage(int exitCode) {
    sys.quitPosted = true;
    sys.quitCode = exitCode;
}

static Uint32 TickFrameTimer(Uint32 interval, void*) {
    SDL_AtomicSet(&sys.tickPending, 1);
    return interval;
}

void SysSetTimer() {
    if (sys.frameTimer || !sys.videoStarted)
        return;
    sys.frameTimer = SDL_AddTimer(frameTimerPeriodMs, TickFrameTimer, nullptr);
    if (!sys.frameTimer && !sys.frameTimerRefused) {
        sys.frameTimerRefused = true; // said once, though every activation asks again
        Report("no frame timer: %s", SDL_GetError());
    }
}

int32_t SysDefaultWindowProc(uint32_t, uint32_t, int32_t) {
    return 0;
}
