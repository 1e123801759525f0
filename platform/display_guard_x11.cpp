// The display guardian on X11 with RandR: notes every CRTC's configuration and the screen's size
// before the switch, and when the demo is gone sets back whatever differs from the note.
#include "platform/display_guard.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The demo's side: its end of the line to the guardian (-1 while none runs) and the guardian.
static int guardPipe = -1;
static pid_t guardPid;

// The guardian's side: the mode as it was noted.
struct NotedCrtc {
    RRCrtc crtc;
    RRMode mode;
    int x, y;
    Rotation rotation;
    int outputCount;
    RROutput outputs[8];
};
static const int maxNotedCrtcs = 16;
static NotedCrtc notedCrtcs[maxNotedCrtcs];
static int notedCrtcCount;
static int notedWidth, notedHeight, notedWidthMm, notedHeightMm;

// How long the demo waits for the guardian's note before it goes on without one.
static const int guardReadyMs = 20000;

static int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The X server went away: there is no mode left to restore.
static int EndOnXConnectionLoss(Display*) {
    _exit(0);
}

// The screen's size as the server has it now (Xlib's own copy is not updated without events).
static void ScreenSize(Display* display, int* width, int* height) {
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &w, &h, &border, &depth);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
}

static void ModeSize(const XRRScreenResources* resources, RRMode mode, unsigned* width,
                     unsigned* height) {
    *width = *height = 0;
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == mode) {
            *width = resources->modes[i].width;
            *height = resources->modes[i].height;
        }
}

static bool NoteDisplay(Display* display) {
    const int screen = DefaultScreen(display);
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
    if (!resources)
        return false;
    ScreenSize(display, &notedWidth, &notedHeight);
    notedWidthMm = DisplayWidthMM(display, screen);
    notedHeightMm = DisplayHeightMM(display, screen);
    notedCrtcCount = 0;
    for (int i = 0; i < resources->ncrtc && notedCrtcCount < maxNotedCrtcs; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info)
            continue;
        NotedCrtc& noted = notedCrtcs[notedCrtcCount++];
        noted.crtc = resources->crtcs[i];
        noted.mode = info->mode;
        noted.x = info->x;
        noted.y = info->y;
        noted.rotation = info->rotation;
        noted.outputCount = info->noutput < 8 ? info->noutput : 8;
        for (int o = 0; o < noted.outputCount; ++o)
            noted.outputs[o] = info->outputs[o];
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(resources);
    return true;
}

static bool CrtcDiffers(const NotedCrtc& noted, const XRRCrtcInfo* now) {
    if (now->mode != noted.mode || now->x != noted.x || now->y != noted.y ||
        now->rotation != noted.rotation || now->noutput != noted.outputCount)
        return true;
    for (int o = 0; o < noted.outputCount; ++o)
        if (now->outputs[o] != noted.outputs[o])
            return true;
    return false;
}

// Sets back every CRTC that differs from the note, and the screen's size: the screen first grows
// to hold both the present and the noted layout, then the CRTCs change, then it takes its size.
static void RestoreDisplay(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return;
    bool differs[maxNotedCrtcs] = {};
    bool anyDiffers = false;
    unsigned leftWidth = 0, leftHeight = 0, backWidth = 0, backHeight = 0;
    for (int i = 0; i < notedCrtcCount; ++i) {
        XRRCrtcInfo* now = XRRGetCrtcInfo(display, resources, notedCrtcs[i].crtc);
        if (!now)
            continue;
        differs[i] = CrtcDiffers(notedCrtcs[i], now);
        if (differs[i] && !anyDiffers) {
            ModeSize(resources, now->mode, &leftWidth, &leftHeight);
            ModeSize(resources, notedCrtcs[i].mode, &backWidth, &backHeight);
        }
        anyDiffers = anyDiffers || differs[i];
        XRRFreeCrtcInfo(now);
    }
    int width, height;
    ScreenSize(display, &width, &height);
    if (!anyDiffers && width == notedWidth && height == notedHeight) {
        XRRFreeScreenResources(resources);
        return;
    }
    const int grownWidth = width > notedWidth ? width : notedWidth;
    const int grownHeight = height > notedHeight ? height : notedHeight;
    if (grownWidth != width || grownHeight != height)
        XRRSetScreenSize(display, root, grownWidth, grownHeight, notedWidthMm, notedHeightMm);
    for (int i = 0; i < notedCrtcCount; ++i) {
        const NotedCrtc& noted = notedCrtcs[i];
        if (differs[i])
            XRRSetCrtcConfig(display, resources, noted.crtc, CurrentTime, noted.x, noted.y,
                             noted.mode, noted.rotation, const_cast<RROutput*>(noted.outputs),
                             noted.outputCount);
    }
    if (grownWidth != notedWidth || grownHeight != notedHeight)
        XRRSetScreenSize(display, root, notedWidth, notedHeight, notedWidthMm, notedHeightMm);
    XSync(display, False);
    XRRFreeScreenResources(resources);
    fprintf(stderr, "frostlume: the demo ended with the display at %ux%u; its mode %ux%u is back\n",
            anyDiffers ? leftWidth : static_cast<unsigned>(width),
            anyDiffers ? leftHeight : static_cast<unsigned>(height),
            anyDiffers ? backWidth : static_cast<unsigned>(notedWidth),
            anyDiffers ? backHeight : static_cast<unsigned>(notedHeight));
}

// Closes every descriptor from 3 up except keep: the demo's X connection above all, which would
// otherwise keep the dead demo's window on the screen.
static void CloseInheritedDescriptors(int keepA, int keepB) {
    const int low = keepA < keepB ? keepA : keepB, high = keepA < keepB ? keepB : keepA;
    if (close_range(3, low - 1, 0) == 0 && close_range(low + 1, high - 1, 0) == 0 &&
        close_range(high + 1, ~0u, 0) == 0)
        return;
    rlimit limit;
    const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                         ? static_cast<int>(limit.rlim_cur)
                         : 65536;
    for (int fd = 3; fd < last; ++fd)
        if (fd != keepA && fd != keepB)
            close(fd);
}

[[noreturn]] static void RunGuardian(int fromDemo, int toDemo, pid_t demo) {
    prctl(PR_SET_PDEATHSIG, 0);
    // Ctrl+C reaches the whole process group: the guardian must outlive the demo it guards.
    const int ignored[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP};
    for (int signalNumber : ignored)
        signal(signalNumber, SIG_IGN);
    CloseInheritedDescriptors(fromDemo, toDemo);
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(EndOnXConnectionLoss);
    Display* display = XOpenDisplay(nullptr);
    int eventBase, errorBase, major = 0, minor = 0;
    const char* why = nullptr;
    if (!display)
        why = "cannot open the display";
    else if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
             !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 2))
        why = "the display has no RandR 1.2";
    else if (!NoteDisplay(display))
        why = "cannot read the display's modes";
    if (why) {
        fprintf(stderr, "frostlume: no guard for the display mode: %s\n", why);
        _exit(0);
    }
    const char ready = 'y';
    if (write(toDemo, &ready, 1) != 1)
        _exit(0);
    close(toDemo);
    for (;;) {
        pollfd watched[2] = {{fromDemo, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        const int count = poll(watched, 2, 500);
        if (count < 0 && errno != EINTR)
            break;
        if (watched[0].revents) {
            char note = 0;
            const ssize_t got = read(fromDemo, &note, 1);
            if (got == 1 && note == 'r')
                _exit(0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
        if (watched[1].revents)
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
            }
        // Another process may hold the pipe's other end (a box forked later): the parent counts.
        if (getppid() != demo)
            break;
    }
    RestoreDisplay(display);
    _exit(0);
}

bool StartDisplayGuard() {
    if (guardPipe >= 0)
        return true;
    // A socket rather than a pipe towards the guardian: writing to a guardian that has gone must
    // not raise SIGPIPE in the demo.
    int toGuard[2], fromGuard[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toGuard) != 0)
        return false;
    if (pipe2(fromGuard, O_CLOEXEC) != 0) {
        close(toGuard[0]);
        close(toGuard[1]);
        return false;
    }
    const pid_t demo = getpid();
    const pid_t child = fork();
    if (child == 0)
        RunGuardian(toGuard[0], fromGuard[1], demo);
    close(toGuard[0]);
    close(fromGuard[1]);
    if (child < 0) {
        fprintf(stderr, "frostlume: no guard for the display mode: fork failed: %s\n",
                strerror(errno));
        close(toGuard[1]);
        close(fromGuard[0]);
        return false;
    }
    pollfd answer = {fromGuard[0], POLLIN, 0};
    char ready = 0;
    int count;
    do
        count = poll(&answer, 1, guardReadyMs);
    while (count < 0 && errno == EINTR);
    const bool noted = count == 1 && read(fromGuard[0], &ready, 1) == 1 && ready == 'y';
    close(fromGuard[0]);
    if (!noted) {
        // A guardian that noted nothing in time might note the switched mode later: end it.
        if (count == 0)
            fprintf(stderr, "frostlume: no guard for the display mode: no answer in %d s\n",
                    guardReadyMs / 1000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(toGuard[1]);
        return false;
    }
    guardPipe = toGuard[1];
    guardPid = child;
    return true;
}

void ReleaseDisplayGuard() {
    if (guardPipe < 0)
        return;
    const char release = 'r';
    if (send(guardPipe, &release, 1, MSG_NOSIGNAL) != 1) {
        // Nothing to tell: the guardian has gone already.
    }
    close(guardPipe);
    guardPipe = -1;
    waitpid(guardPid, nullptr, WNOHANG);
    guardPid = 0;
}
