// The display mode on X11 with RandR 1.2, shared by every fullscreen demo on the display, and the
// guardian that lets go of a demo's hold when the demo cannot.
//
// The note lives on the X server, so it lasts exactly as long as the display: a property of the
// root window, read and written only while the server is grabbed. It holds the desktop's own
// configuration (the screen's size and every CRTC), the CRTC and mode of the switch, and one line
// per holder: a token window of the demo and one of its guardian, each made on that process's own
// connection and each carrying a tag of its own. A holder is alive while either token still
// carries its tag: the server destroys a client's windows when its connection closes, however
// the process ended, and a window id given again later carries no tag of ours.
//
// The note on the server is for sharing between demos, not the only copy: the demo keeps the note
// as it wrote it, and hands that record to its guardian. Any client of the display may remove or
// overwrite the root window's property; letting go then goes by the demo's own record.
#include "platform/linux/display_guard.h"
#include "platform/report.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

struct CrtcSetting {
    RRCrtc crtc;
    RRMode mode;
    int x, y;
    Rotation rotation;
    int outputCount;
    RROutput outputs[8];
};
struct ModeHolder {
    Window demoToken;
    unsigned long demoTag;
    Window guardToken;
    unsigned long guardTag;
};
static const int maxNotedCrtcs = 16;
static const int maxHolders = 64;
struct ModeNote {
    int width, height, widthMm, heightMm;
    RRCrtc switchedCrtc;
    RRMode switchedMode;
    int crtcCount;
    CrtcSetting crtcs[maxNotedCrtcs];
    int holderCount;
    ModeHolder holders[maxHolders];
};
// The note's words: a tag, the screen (4), the switch (2), the CRTCs (a count, 14 each), the
// holders (a count, 4 each).
static const long noteFormat = 0x464c4d31; // "FLM1"
static const int crtcWords = 6 + 8;
static const int noteWordsMax = 1 + 4 + 2 + 1 + maxNotedCrtcs * crtcWords + 1 + maxHolders * 4;
static const char noteName[] = "_FROSTLUME_DESKTOP_MODE";
static const char tokenName[] = "_FROSTLUME_MODE_HOLDER";

// The name the guardian runs under: the demo's name, to a name match, is the demo alone.
static const char guardianName[] = "frost-guardian";
// How long the demo waits for the guardian's token before it goes on without a guardian.
static const int guardReadyMs = 20000;

// The module's state.
static struct {
    // The demo's side: its own connection while it holds the mode, the process that holds it (a
    // child forked later holds nothing), its line in the note, and its end of the line to the
    // guardian.
    Display* holdingDisplay;
    pid_t holdingProcess;
    ModeHolder ownHolder;
    int guardPipe = -1;
    pid_t guardPid;
    // The note as this demo wrote it when it switched (the guardian gets it from the demo).
    ModeNote ownRecord;
    bool ownRecordKept;
    // Both sides: the note as read inside a grab, the atoms, and the error handler to go back to.
    ModeNote note;
    Atom noteAtom;
    Atom tokenAtom;
    Display* quietDisplay;
    XErrorHandler outerErrorHandler;
} guard;

// What the guardian sends when it is ready: 'y' and its token.
struct GuardianReady {
    char ready;
    Window token;
    unsigned long tag;
};

// Errors on the connection of this file are expected (a token whose window has gone, a refused
// CRTC) and dropped; those of any other connection (SDL's) go on to the handler found before.
static int DropOwnXErrors(Display* display, XErrorEvent* error) {
    if (display == guard.quietDisplay)
        return 0;
    return guard.outerErrorHandler ? guard.outerErrorHandler(display, error) : 0;
}

// The server attends to this connection alone until Ungrab.
static void Grab(Display* display) {
    guard.quietDisplay = display;
    guard.outerErrorHandler = XSetErrorHandler(DropOwnXErrors);
    XGrabServer(display);
}

static void Ungrab(Display* display) {
    XUngrabServer(display);
    XSync(display, False);
    XSetErrorHandler(guard.outerErrorHandler);
    guard.quietDisplay = nullptr;
}

static unsigned long NewTag() {
    unsigned int value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
        value = static_cast<unsigned int>(time(nullptr)) * 2654435761u ^
                static_cast<unsigned int>(getpid()) * 40503u ^ static_cast<unsigned int>(clock());
    return value ? value : 1;
}

// An unmapped window that lives as long as this connection, and carries a new tag.
static Window MakeToken(Display* display, unsigned long* tag) {
    *tag = NewTag();
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    const Window token = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0,
                                       InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    const long value = static_cast<long>(*tag);
    XChangeProperty(display, token, guard.tokenAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    return token;
}

static bool TokenAlive(Display* display, Window token, unsigned long tag) {
    if (!token)
        return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool alive =
        XGetWindowProperty(display, token, guard.tokenAtom, 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1 &&
        (static_cast<unsigned long>(*reinterpret_cast<long*>(data)) & 0xFFFFFFFFul) == tag;
    if (data)
        XFree(data);
    return alive;
}

static bool HolderAlive(Display* display, const ModeHolder& holder) {
    return TokenAlive(display, holder.demoToken, holder.demoTag) ||
           TokenAlive(display, holder.guardToken, holder.guardTag);
}

// Drops from the note the holders whose demo and guardian have both gone.
static void DropDeadHolders(Display* display) {
    int kept = 0;
    for (int i = 0; i < guard.note.holderCount; ++i)
        if (HolderAlive(display, guard.note.holders[i]))
            guard.note.holders[kept++] = guard.note.holders[i];
    guard.note.holderCount = kept;
}

// Takes the demo's line off the note; false when it is not there (let go already).
static bool DropHolder(const ModeHolder& holder) {
    for (int i = 0; i < guard.note.holderCount; ++i)
        if (guard.note.holders[i].demoToken == holder.demoToken &&
            guard.note.holders[i].demoTag == holder.demoTag) {
            guard.note.holders[i] = guard.note.holders[--guard.note.holderCount];
            return true;
        }
    return false;
}

// Reads the note into `note`; false when there is none or it is not one of ours.
static bool ReadNote(Display* display) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), guard.noteAtom, 0, noteWordsMax,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        !data) {
        if (data)
            XFree(data);
        return false;
    }
    const long* words = reinterpret_cast<const long*>(data);
    unsigned long at = 0;
    // Each word as the 32-bit value it was written as.
    auto take = [&](long* value) {
        if (at >= count)
            return false;
        *value = static_cast<long>(static_cast<int>(static_cast<unsigned int>(words[at++])));
        return true;
    };
    auto takeId = [&](unsigned long* value) {
        if (at >= count)
            return false;
        *value = static_cast<unsigned long>(words[at++]) & 0xFFFFFFFFul;
        return true;
    };
    long tagWord = 0, width, height, widthMm, heightMm, crtcCount = -1, holderCount = -1;
    bool ok = format == 32 && take(&tagWord) && tagWord == noteFormat && take(&width) &&
              take(&height) && take(&widthMm) && take(&heightMm) &&
              takeId(&guard.note.switchedCrtc) && takeId(&guard.note.switchedMode) &&
              take(&crtcCount) && crtcCount >= 0 && crtcCount <= maxNotedCrtcs;
    for (long i = 0; ok && i < crtcCount; ++i) {
        CrtcSetting& crtc = guard.note.crtcs[i];
        long x = 0, y = 0, outputCount = 0;
        unsigned long rotation = 0;
        ok = takeId(&crtc.crtc) && takeId(&crtc.mode) && take(&x) && take(&y) &&
             takeId(&rotation) && take(&outputCount) && outputCount >= 0 && outputCount <= 8;
        crtc.x = static_cast<int>(x);
        crtc.y = static_cast<int>(y);
        crtc.rotation = static_cast<Rotation>(rotation);
        crtc.outputCount = static_cast<int>(outputCount);
        for (int o = 0; ok && o < 8; ++o)
            ok = takeId(&crtc.outputs[o]);
    }
    ok = ok && take(&holderCount) && holderCount >= 0 && holderCount <= maxHolders;
    for (long i = 0; ok && i < holderCount; ++i) {
        ModeHolder& holder = guard.note.holders[i];
        ok = takeId(&holder.demoToken) && takeId(&holder.demoTag) && takeId(&holder.guardToken) &&
             takeId(&holder.guardTag);
    }
    XFree(data);
    if (!ok)
        return false;
    guard.note.width = static_cast<int>(width);
    guard.note.height = static_cast<int>(height);
    guard.note.widthMm = static_cast<int>(widthMm);
    guard.note.heightMm = static_cast<int>(heightMm);
    guard.note.crtcCount = static_cast<int>(crtcCount);
    guard.note.holderCount = static_cast<int>(holderCount);
    return true;
}

static void WriteNote(Display* display) {
    long words[noteWordsMax];
    int count = 0;
    auto put = [&](unsigned long value) {
        words[count++] = static_cast<long>(value & 0xFFFFFFFFul);
    };
    put(noteFormat);
    put(static_cast<unsigned long>(guard.note.width));
    put(static_cast<unsigned long>(guard.note.height));
    put(static_cast<unsigned long>(guard.note.widthMm));
    put(static_cast<unsigned long>(guard.note.heightMm));
    put(guard.note.switchedCrtc);
    put(guard.note.switchedMode);
    put(static_cast<unsigned long>(guard.note.crtcCount));
    for (int i = 0; i < guard.note.crtcCount; ++i) {
        const CrtcSetting& crtc = guard.note.crtcs[i];
        put(crtc.crtc);
        put(crtc.mode);
        put(static_cast<unsigned long>(crtc.x));
        put(static_cast<unsigned long>(crtc.y));
        put(crtc.rotation);
        put(static_cast<unsigned long>(crtc.outputCount));
        for (int o = 0; o < 8; ++o)
            put(o < crtc.outputCount ? crtc.outputs[o] : 0);
    }
    put(static_cast<unsigned long>(guard.note.holderCount));
    for (int i = 0; i < guard.note.holderCount; ++i) {
        put(guard.note.holders[i].demoToken);
        put(guard.note.holders[i].demoTag);
        put(guard.note.holders[i].guardToken);
        put(guard.note.holders[i].guardTag);
    }
    XChangeProperty(display, DefaultRootWindow(display), guard.noteAtom, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(words), count);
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

static void ModeSize(const XRRScreenResources* resources, RRMode mode, int* width, int* height) {
    *width = *height = 0;
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == mode) {
            *width = static_cast<int>(resources->modes[i].width);
            *height = static_cast<int>(resources->modes[i].height);
        }
}

// Every CRTC as it is now, into settings (at most maxNotedCrtcs); the count.
static int ReadCrtcs(Display* display, XRRScreenResources* resources, CrtcSetting* settings) {
    int count = 0;
    for (int i = 0; i < resources->ncrtc && count < maxNotedCrtcs; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info)
            continue;
        CrtcSetting& setting = settings[count++];
        setting.crtc = resources->crtcs[i];
        setting.mode = info->mode;
        setting.x = info->x;
        setting.y = info->y;
        setting.rotation = info->rotation;
        setting.outputCount = info->noutput < 8 ? info->noutput : 8;
        for (int o = 0; o < 8; ++o)
            setting.outputs[o] = o < setting.outputCount ? info->outputs[o] : 0;
        XRRFreeCrtcInfo(info);
    }
    return count;
}

// Notes the desktop's configuration as it is now, with no holder.
static void NoteDesktop(Display* display, XRRScreenResources* resources) {
    const int screen = DefaultScreen(display);
    ScreenSize(display, &guard.note.width, &guard.note.height);
    guard.note.widthMm = DisplayWidthMM(display, screen);
    guard.note.heightMm = DisplayHeightMM(display, screen);
    guard.note.crtcCount = ReadCrtcs(display, resources, guard.note.crtcs);
    guard.note.holderCount = 0;
}

static bool CrtcDiffers(const CrtcSetting& wanted, const XRRCrtcInfo* now) {
    if (now->mode != wanted.mode || now->x != wanted.x || now->y != wanted.y ||
        now->rotation != wanted.rotation || now->noutput != wanted.outputCount)
        return true;
    for (int o = 0; o < wanted.outputCount; ++o)
        if (now->outputs[o] != wanted.outputs[o])
            return true;
    return false;
}

// What ApplyLayout changed: the size one CRTC (or the screen) showed before and shows now.
struct LayoutChange {
    bool changed;
    int fromWidth, fromHeight, toWidth, toHeight;
};

// Sets every CRTC of wanted that differs from what it shows now, and the screen's size: the screen
// first grows to hold both the present and the wanted layout, then the CRTCs change, then it takes
// its size. False when the server refused a CRTC.
static bool ApplyLayout(Display* display, XRRScreenResources* resources, const CrtcSetting* wanted,
                        int count, int width, int height, int widthMm, int heightMm,
                        LayoutChange* change) {
    const Window root = DefaultRootWindow(display);
    bool differs[maxNotedCrtcs] = {};
    *change = {};
    for (int i = 0; i < count; ++i) {
        XRRCrtcInfo* now = XRRGetCrtcInfo(display, resources, wanted[i].crtc);
        if (!now)
            continue;
        differs[i] = CrtcDiffers(wanted[i], now);
        if (differs[i] && !change->changed) {
            ModeSize(resources, now->mode, &change->fromWidth, &change->fromHeight);
            ModeSize(resources, wanted[i].mode, &change->toWidth, &change->toHeight);
        }
        change->changed = change->changed || differs[i];
        XRRFreeCrtcInfo(now);
    }
    int nowWidth, nowHeight;
    ScreenSize(display, &nowWidth, &nowHeight);
    if (!change->changed) {
        if (nowWidth == width && nowHeight == height)
            return true;
        *change = {true, nowWidth, nowHeight, width, height};
    }
    const int grownWidth = nowWidth > width ? nowWidth : width;
    const int grownHeight = nowHeight > height ? nowHeight : height;
    if (grownWidth != nowWidth || grownHeight != nowHeight)
        XRRSetScreenSize(display, root, grownWidth, grownHeight, widthMm, heightMm);
    bool accepted = true;
    for (int i = 0; i < count; ++i)
        if (differs[i]) {
            const CrtcSetting& setting = wanted[i];
            accepted = XRRSetCrtcConfig(display, resources, setting.crtc, CurrentTime, setting.x,
                                        setting.y, setting.mode, setting.rotation,
                                        const_cast<RROutput*>(setting.outputs),
                                        setting.outputCount) == RRSetConfigSuccess &&
                       accepted;
        }
    if (grownWidth != width || grownHeight != height)
        XRRSetScreenSize(display, root, width, height, widthMm, heightMm);
    return accepted;
}

// The CRTC that shows the primary output (or else the first output shown at all), and a mode of
// that output of width x height; false when there is none.
static bool FindSwitch(Display* display, XRRScreenResources* resources, int width, int height,
                       RRCrtc* crtc, RRMode* mode) {
    const RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    *crtc = 0;
    *mode = 0;
    for (int pass = 0; pass < 2 && !*crtc; ++pass)
        for (int i = 0; i < resources->noutput && !*crtc; ++i) {
            if (pass == 0 && resources->outputs[i] != primary)
                continue;
            XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            if (!output)
                continue;
            if (output->crtc && output->connection != RR_Disconnected) {
                for (int m = 0; m < output->nmode && !*mode; ++m) {
                    int modeWidth, modeHeight;
                    ModeSize(resources, output->modes[m], &modeWidth, &modeHeight);
                    if (modeWidth == width && modeHeight == height)
                        *mode = output->modes[m];
                }
                *crtc = output->crtc;
            }
            XRRFreeOutputInfo(output);
        }
    return *crtc && *mode;
}

// Shows mode on crtc, the other CRTCs as they are, on a screen just large enough for all of them.
static bool SwitchCrtc(Display* display, XRRScreenResources* resources, RRCrtc crtc, RRMode mode) {
    CrtcSetting settings[maxNotedCrtcs];
    const int count = ReadCrtcs(display, resources, settings);
    int width = 0, height = 0;
    for (int i = 0; i < count; ++i) {
        if (settings[i].crtc == crtc)
            settings[i].mode = mode;
        if (!settings[i].mode)
            continue;
        int modeWidth, modeHeight;
        ModeSize(resources, settings[i].mode, &modeWidth, &modeHeight);
        if (settings[i].rotation & (RR_Rotate_90 | RR_Rotate_270)) {
            const int turned = modeWidth;
            modeWidth = modeHeight;
            modeHeight = turned;
        }
        if (settings[i].x + modeWidth > width)
            width = settings[i].x + modeWidth;
        if (settings[i].y + modeHeight > height)
            height = settings[i].y + modeHeight;
    }
    int minWidth, minHeight, maxWidth, maxHeight;
    if (XRRGetScreenSizeRange(display, DefaultRootWindow(display), &minWidth, &minHeight, &maxWidth,
                              &maxHeight)) {
        width = width < minWidth ? minWidth : width;
        height = height < minHeight ? minHeight : height;
    }
    // The screen keeps its pixels' physical size.
    int nowWidth, nowHeight;
    ScreenSize(display, &nowWidth, &nowHeight);
    const int screen = DefaultScreen(display);
    const int widthMm = nowWidth > 0 ? DisplayWidthMM(display, screen) * width / nowWidth : 0;
    const int heightMm = nowHeight > 0 ? DisplayHeightMM(display, screen) * height / nowHeight : 0;
    LayoutChange change;
    return ApplyLayout(display, resources, settings, count, width, height, widthMm, heightMm,
                       &change);
}

// True when the noted switch is still on the display: the holders died with the desktop switched.
static bool LeftSwitched(Display* display, XRRScreenResources* resources) {
    XRRCrtcInfo* now = XRRGetCrtcInfo(display, resources, guard.note.switchedCrtc);
    if (!now)
        return false;
    const bool switched = now->mode == guard.note.switchedMode;
    XRRFreeCrtcInfo(now);
    return switched;
}

// Adds the demo to the note (noting the desktop's mode first when no one holds it) and switches.
static DisplaySwitch HoldMode(Display* display, int width, int height) {
    Grab(display);
    DisplaySwitch result = displayModeMissing;
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    RRCrtc crtc;
    RRMode mode;
    if (resources && FindSwitch(display, resources, width, height, &crtc, &mode)) {
        // A note whose holders have all gone still holds the desktop's mode if the switch they
        // left is on the display; if the mode has been changed since, the display has it now.
        const bool noted = ReadNote(display);
        if (noted)
            DropDeadHolders(display);
        if (!noted || (guard.note.holderCount == 0 && !LeftSwitched(display, resources)))
            NoteDesktop(display, resources);
        if (guard.note.holderCount == maxHolders) {
            Report("%d demos hold the display mode already", maxHolders);
        } else {
            guard.note.switchedCrtc = crtc;
            guard.note.switchedMode = mode;
            guard.note.holders[guard.note.holderCount++] = guard.ownHolder;
            // The note before the switch: whatever ends this process, the switch is never
            // without it.
            WriteNote(display);
            if (SwitchCrtc(display, resources, crtc, mode)) {
                result = displaySwitched;
                guard.ownRecord = guard.note;
                guard.ownRecordKept = true;
            } else {
                DropHolder(guard.ownHolder);
                if (guard.note.holderCount > 0)
                    WriteNote(display);
                else
                    XDeleteProperty(display, DefaultRootWindow(display), guard.noteAtom);
            }
        }
    }
    if (resources)
        XRRFreeScreenResources(resources);
    Ungrab(display);
    return result;
}

// Takes holder off the note. The last holder out sets the desktop's configuration back and removes
// the note. The guardian says on stderr what it did (tell); the demo, which let go itself, does
// not.
//
// With no note of ours on the display (another client removed or overwrote it) the demo's own
// record stands in for it, and is written back while other demos of that record still run; the
// desktop's mode is set back from it only while this demo's switch is still on the display (after
// a let-go the note is gone and the desktop's mode back already). A note without this demo's line
// has been let go of for it: nothing more to do.
static void LetGo(Display* display, const ModeHolder& holder, bool tell) {
    Grab(display);
    const bool noted = ReadNote(display);
    if (noted ? !DropHolder(holder) : !guard.ownRecordKept) {
        Ungrab(display);
        return;
    }
    if (!noted) {
        guard.note = guard.ownRecord;
        DropHolder(holder);
    }
    DropDeadHolders(display);
    int width, height;
    ScreenSize(display, &width, &height);
    if (guard.note.holderCount > 0) {
        WriteNote(display);
        Ungrab(display);
        if (!noted)
            Report("the note of the desktop's mode was gone from the display; it is back from "
                   "this demo's own record for the demos still running");
        if (tell)
            Report("the demo ended; the display stays at %dx%d for another demo", width, height);
        return;
    }
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    LayoutChange change = {};
    if (resources && (noted || LeftSwitched(display, resources)))
        ApplyLayout(display, resources, guard.note.crtcs, guard.note.crtcCount, guard.note.width,
                    guard.note.height, guard.note.widthMm, guard.note.heightMm, &change);
    if (resources)
        XRRFreeScreenResources(resources);
    XDeleteProperty(display, DefaultRootWindow(display), guard.noteAtom);
    Ungrab(display);
    if (!noted && change.changed)
        Report("the note of the desktop's mode was gone from the display; its mode %dx%d is back "
               "from this demo's own record",
               change.toWidth, change.toHeight);
    if (tell && change.changed)
        Report("the demo ended with the display at %dx%d; its mode %dx%d is back", change.fromWidth,
               change.fromHeight, change.toWidth, change.toHeight);
}

// Opens a connection of this process's own with RandR 1.2, or says why there is none.
static Display* OpenDisplay() {
    Display* display = XOpenDisplay(nullptr);
    int eventBase, errorBase, major = 0, minor = 0;
    const char* why = nullptr;
    if (!display)
        why = "cannot open the display";
    else if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
             !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 2))
        why = "the display has no RandR 1.2";
    if (!why) {
        guard.noteAtom = XInternAtom(display, noteName, False);
        guard.tokenAtom = XInternAtom(display, tokenName, False);
        return display;
    }
    Report("no guard for the display mode: %s", why);
    if (display)
        XCloseDisplay(display);
    return nullptr;
}

static int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The X server went away: there is no mode left to restore.
static int EndOnXConnectionLoss(Display*) {
    _exit(0);
}

// Closes every descriptor from 3 up except keep: the demo's X connections above all, which would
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

// Reads the demo's record that follows its 'n'; false when the demo went before it was whole.
static bool ReadRecord(int fromDemo) {
    ModeNote record;
    char* at = reinterpret_cast<char*>(&record);
    size_t left = sizeof record;
    while (left > 0) {
        const ssize_t got = read(fromDemo, at, left);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        left -= static_cast<size_t>(got);
    }
    guard.ownRecord = record;
    guard.ownRecordKept = true;
    return true;
}

[[noreturn]] static void RunGuardian(int fromDemo, int toDemo, pid_t demo) {
    prctl(PR_SET_PDEATHSIG, 0);
    // Out of the demo's session and process group, and under a name of its own: whatever ends
    // the demo by its group (Ctrl+C, a launcher or timeout killing the group) or by its name
    // (killall, pkill) leaves the guardian to let go for it.
    setsid();
    prctl(PR_SET_NAME, guardianName);
    const int ignored[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP};
    for (int signalNumber : ignored)
        signal(signalNumber, SIG_IGN);
    CloseInheritedDescriptors(fromDemo, toDemo);
    guard.holdingDisplay = nullptr; // the demo's connection, closed above
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(EndOnXConnectionLoss);
    Display* display = OpenDisplay();
    if (!display)
        _exit(0);
    GuardianReady ready = {'y', 0, 0};
    ready.token = MakeToken(display, &ready.tag);
    XSync(display, False);
    if (write(toDemo, &ready, sizeof ready) != static_cast<ssize_t>(sizeof ready))
        _exit(0);
    close(toDemo);
    for (;;) {
        pollfd watched[2] = {{fromDemo, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        const int count = poll(watched, 2, 500);
        if (count < 0 && errno != EINTR)
            break;
        if (watched[0].revents) {
            char message = 0;
            const ssize_t got = read(fromDemo, &message, 1);
            if (got == 1 && message == 'r')
                _exit(0);
            if (got == 1 && message == 'n' && ReadRecord(fromDemo))
                continue;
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
    LetGo(display, guard.ownHolder, true);
    _exit(0);
}

// Forks the guardian and waits (a bounded time) for its token; false, with the reason on stderr,
// when no guardian could start.
static bool StartGuardian() {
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
        Report("no guard for the display mode: fork failed: %s", strerror(errno));
        close(toGuard[1]);
        close(fromGuard[0]);
        return false;
    }
    pollfd answer = {fromGuard[0], POLLIN, 0};
    GuardianReady ready = {};
    int count;
    do
        count = poll(&answer, 1, guardReadyMs);
    while (count < 0 && errno == EINTR);
    const bool started =
        count == 1 &&
        read(fromGuard[0], &ready, sizeof ready) == static_cast<ssize_t>(sizeof ready) &&
        ready.ready == 'y';
    close(fromGuard[0]);
    if (!started) {
        if (count == 0)
            Report("no guard for the display mode: no answer in %d s", guardReadyMs / 1000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(toGuard[1]);
        return false;
    }
    guard.ownHolder.guardToken = ready.token;
    guard.ownHolder.guardTag = ready.tag;
    guard.guardPipe = toGuard[1];
    guard.guardPid = child;
    return true;
}

// Hands the guardian the demo's own record ('n', then the record), for a let-go after the note has
// gone from the display.
static void SendRecord() {
    if (guard.guardPipe < 0 || !guard.ownRecordKept)
        return;
    char bytes[1 + sizeof(ModeNote)];
    bytes[0] = 'n';
    memcpy(bytes + 1, &guard.ownRecord, sizeof(ModeNote));
    const char* at = bytes;
    size_t left = sizeof bytes;
    while (left > 0) {
        const ssize_t sent = send(guard.guardPipe, at, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return; // the guardian has gone: it has nothing to let go of
        at += sent;
        left -= static_cast<size_t>(sent);
    }
}

// Tells the guardian the demo has let go itself; it ends without touching the display.
static void EndGuardian() {
    if (guard.guardPipe < 0)
        return;
    const char release = 'r';
    if (send(guard.guardPipe, &release, 1, MSG_NOSIGNAL) != 1) {
        // Nothing to tell: the guardian has gone already.
    }
    close(guard.guardPipe);
    guard.guardPipe = -1;
    waitpid(guard.guardPid, nullptr, WNOHANG);
    guard.guardPid = 0;
}

DisplaySwitch SwitchDisplayMode(int width, int height) {
    if (guard.holdingDisplay)
        return displaySwitched;
    Display* display = OpenDisplay();
    if (!display)
        return displayNotShared;
    guard.ownHolder = {};
    guard.ownRecordKept = false;
    guard.ownHolder.demoToken = MakeToken(display, &guard.ownHolder.demoTag);
    XSync(display, False);
    guard.holdingDisplay = display;
    guard.holdingProcess = getpid();
    StartGuardian();
    const DisplaySwitch result = HoldMode(display, width, height);
    SendRecord();
    if (result != displaySwitched) {
        EndGuardian();
        XCloseDisplay(display);
        guard.holdingDisplay = nullptr;
    }
    return result;
}

void ReleaseDisplayMode() {
    if (!guard.holdingDisplay || getpid() != guard.holdingProcess)
        return;
    LetGo(guard.holdingDisplay, guard.ownHolder, false);
    XCloseDisplay(guard.holdingDisplay);
    guard.holdingDisplay = nullptr;
    EndGuardian();
}
