// The windowing system as the shell sees it: one window with a GL context, a message queue,
// a frame timer and modal message boxes. Each host links one implementation (sys_sdl.cpp,
// sys_win32.cpp, sys_egl.cpp offscreen, sys_emscripten.cpp in the browser); the unit tests link
// sys_null.cpp, a scripted stand-in.
#pragma once
#include <cstdint>

// Messages the window procedure receives. param and extra follow the packing the shell
// decodes: size packs width | height << 16 into extra, activate packs minimised << 16 into
// param, key messages carry the virtual-key code in param.
enum SysMessageKind : uint32_t {
    SYS_MSG_OTHER = 0,    // anything the shell leaves to the default handling
    SYS_MSG_SIZE = 5,     // new client size
    SYS_MSG_ACTIVATE = 6, // activation change, with the minimised state
    SYS_MSG_CLOSE = 0x10, // the viewer asked to close the window
    SYS_MSG_QUIT = 0x12,  // posted by SysPostQuitMessage; param is the exit code
    SYS_MSG_KEYDOWN = 0x100,
    SYS_MSG_KEYUP = 0x101,
    SYS_MSG_SYSKEYDOWN = 0x104, // a key pressed with Alt held
    SYS_MSG_SYSKEYUP = 0x105,
    SYS_MSG_SYSCOMMAND = 0x112, // param: SYS_CMD_SCREENSAVE or SYS_CMD_MONITORPOWER
    SYS_MSG_TIMER = 0x113,
};

enum : uint32_t { SYS_CMD_SCREENSAVE = 0xF140, SYS_CMD_MONITORPOWER = 0xF170 };

struct SysMessage {
    uint32_t kind;
    uint32_t param;
    int32_t extra;
};

typedef int32_t (*SysWindowProc)(uint32_t kind, uint32_t param, int32_t extra);

// Message box kinds and answers.
enum : int {
    SYS_MB_OK = 0,
    SYS_MB_YESNO = 4,
    SYS_MB_ICONERROR = 0x10,
    SYS_MB_ICONQUESTION = 0x20,
    SYS_MB_ICONEXCLAMATION = 0x30,
    SYS_MB_ICONINFORMATION = 0x40,
};
enum SysAnswer : int { SYS_ID_OK = 1, SYS_ID_YES = 6, SYS_ID_NO = 7 };

// Result of SysCreateWindow.
enum SysCreateResult : int { sysCreateOk, sysCreateNoWindow, sysCreateNoPixelFormat };

// Shows a modal box with no owner; Return answers Yes (or OK), Escape answers No, and a box
// closed without an answer (by the window manager) answers as Escape does. When no box can be
// shown it writes "caption: text" on stderr and returns the box's default answer; if that was for
// want of a display (none named, or DISPLAY names one that cannot be reached, which is looked at
// before any box is tried), video then refuses to start, so a display that comes up later is not
// used on an answer nobody gave. Once the viewer has been told there is no display, a box says
// nothing more.
SysAnswer SysShowMessageBox(const char* text, const char* caption, int style);

// Starts the video system and remembers the window procedure; false when there is no display,
// or there was none when a box was to be shown before. From then on a lost display (the
// connection cut, or a request for the window refused, as when the window is destroyed under the
// demo) ends the process at once with status 1 and one line on stderr, the display mode let go of.
bool SysRegisterWindowClass(SysWindowProc proc);
// Stops the video system again.
bool SysUnregisterWindowClass();
// Checks that the display really offers width x height and switches to it (or books the switch
// for the window where the window system switches with it).
bool SysChangeDisplayMode(int width, int height, int bits);
// Puts the desktop's own mode back, unless another demo still runs fullscreen in the switched one;
// safe to call at any time, also when nothing switched.
void SysRestoreDisplayMode();
// Hides or shows the mouse pointer over the window.
void SysShowPointer(bool show);
// Width and height of the primary display in pixels.
void SysGetScreenSize(int* width, int* height);
// Creates the fixed-size window with a double-buffered RGBA surface of the given depths, at x, y
// from the primary display's top left corner (with several monitors, on the primary one); a
// borderless window at that display's origin in the booked display mode when fullscreen.
SysCreateResult SysCreateWindow(const char* title, int x, int y, int width, int height,
                                int colourBits, int depthBits, bool fullscreen);
// Destroys the window.
bool SysDestroyWindow();
// Creates the GL context for the window.
bool SysCreateContext();
// Makes the context current (or releases it with false).
bool SysMakeCurrent(bool current);
// Deletes the GL context.
bool SysDeleteContext();
// Shows, raises and focuses the window; delivers its size and activation to the procedure.
void SysShowWindow();
// Presents the back buffer.
void SysSwapBuffers();
// Waits until the system's pace has a frame of the scene due and says how many are due now, at
// least 1: the caller steps all but the last without drawing and draws the last. Where frames
// come as fast as they are drawn (the desktops, the offscreen surface) always 1 at once; the
// browser paces them at 60 a second of the time the page is shown (frame_pace.h).
int SysWaitForDueFrames();
// Takes the next message without waiting; false when the queue is empty.
bool SysPeekMessage(SysMessage* message);
// Waits until a message or the timer's tick may be there (at most the timer's period), as a
// window that shows nothing does between them.
void SysWaitMessage();
// Runs the window procedure for a message.
int32_t SysDispatchMessage(const SysMessage* message);
// Queues the quit message with an exit code.
void SysPostQuitMessage(int exitCode);
// Arms (or re-arms) the frame timer asked for 1 ms; it ticks every 10 ms at the fastest (the
// window timers' shortest period), and ticks coalesce to at most one pending.
void SysSetTimer();
// The default handling of a message the shell does not handle itself.
int32_t SysDefaultWindowProc(uint32_t kind, uint32_t param, int32_t extra);
