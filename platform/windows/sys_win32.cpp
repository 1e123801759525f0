// The window system on Win32 and WGL: the window class "OpenGL", one window with its device
// context, pixel format and GL context, the message queue, the frame timer, message boxes and
// the display-mode switch. The message codes the shell handles are the system's own, so messages
// pass through unchanged. Windows puts the desktop's display mode back itself when a process
// that switched it ends, however it ends.
#include "platform/sys.h"
#include "platform/sys_common.h"

#include "platform/report.h"

#include <windows.h>

#include <cstdio>

static const char* const className = "OpenGL";
static SysWindowProc windowProc;
static HINSTANCE instanceHandle;
static HWND windowHandle;
static HDC deviceContext;
static HGLRC renderContext;
static bool modeSwitched;
static MSG lastMessage; // the last message SysPeekMessage took, for SysDispatchMessage

// The message the window procedure is handling (procedures nest: the system sends messages while
// it handles others), so that the default handling gets its full parameters and result back.
struct Handling {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT defaultResult;
};
static Handling handling;

static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!windowProc)
        return DefWindowProcA(window, message, wParam, lParam);
    const Handling outer = handling;
    handling = {window, message, wParam, lParam, 0};
    const int32_t result =
        windowProc(message, static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
    // A result the default handling gave comes back whole (handles and pointers are 64 bits).
    const LRESULT whole =
        result == static_cast<int32_t>(handling.defaultResult) ? handling.defaultResult : result;
    handling = outer;
    return whole;
}

// The system's last error in words, for the line that says why a step failed.
static void TellReason(const char* step) {
    const DWORD error = GetLastError();
    char reason[256] = "";
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                        0, reason, sizeof reason, nullptr))
        snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
    for (char* c = reason; *c; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
    Report("%s: %s", step, reason);
}

SysAnswer SysShowMessageBox(const char* text, const char* caption, int style) {
    switch (MessageBoxA(nullptr, text, caption, static_cast<UINT>(style))) {
    case IDYES:
        return SYS_ID_YES;
    case IDOK:
        return SYS_ID_OK;
    case 0: // no box could be shown
        return SysTellUnshownBox(text, caption, style);
    default:
        // No, Escape (where the system gives the box a way to cancel) and any other end of the
        // box count as its Escape key's answer.
        return SysBoxEscapeAnswer(style);
    }
}

bool SysRegisterWindowClass(SysWindowProc proc) {
    instanceHandle = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instanceHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    if (!RegisterClassA(&windowClass)) {
        TellReason("cannot register the window class");
        return false;
    }
    windowProc = proc;
    return true;
}

bool SysUnregisterWindowClass() {
    windowProc = nullptr;
    return UnregisterClassA(className, instanceHandle) != 0;
}

bool SysChangeDisplayMode(int width, int height, int bits) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    modeSwitched = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    return modeSwitched;
}

void SysRestoreDisplayMode() {
    if (modeSwitched)
        ChangeDisplaySettingsA(nullptr, 0);
    modeSwitched = false;
}

void SysShowPointer(bool show) {
    ShowCursor(show ? TRUE : FALSE);
}

void SysGetScreenSize(int* width, int* height) {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

SysCreateResult SysCreateWindow(const char* title, int x, int y, int width, int height,
                                int colourBits, int depthBits, bool fullscreen) {
    // The windowed style is a plain overlapped window: a title bar and a border, no buttons and
    // no sizing frame (bit 3 means nothing for this class).
    const DWORD style = fullscreen ? WS_POPUP : 8;
    const DWORD extendedStyle = fullscreen ? WS_EX_APPWINDOW : WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    windowHandle =
        CreateWindowExA(extendedStyle, className, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        x, y, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                        instanceHandle, nullptr);
    if (!windowHandle) {
        TellReason("cannot create the window");
        return sysCreateNoWindow;
    }
    // The system gives every overlapped window a title bar, which the frame reckoned from the
    // style alone leaves out: the window grows by what its client area lacks of width x height.
    RECT client = {};
    if (GetClientRect(windowHandle, &client) &&
        (client.right - client.left != width || client.bottom - client.top != height)) {
        RECT window = {};
        GetWindowRect(windowHandle, &window);
        SetWindowPos(windowHandle, nullptr, 0, 0,
                     window.right - window.left + width - (client.right - client.left),
                     window.bottom - window.top + height - (client.bottom - client.top),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    deviceContext = GetDC(windowHandle);
    if (!deviceContext) {
        TellReason("cannot get the window's device context");
        return sysCreateNoWindow;
    }
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = static_cast<BYTE>(colourBits);
    request.cDepthBits = static_cast<BYTE>(depthBits);
    request.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(deviceContext, &request);
    if (format == 0) {
        TellReason("no suitable pixel format");
        return sysCreateNoPixelFormat;
    }
    if (!SetPixelFormat(deviceContext, format, &request)) {
        TellReason("cannot set the pixel format");
        return sysCreateNoPixelFormat;
    }
    return sysCreateOk;
}

bool SysDestroyWindow() {
    bool released = true;
    if (deviceContext && windowHandle)
        released = ReleaseDC(windowHandle, deviceContext) != 0;
    deviceContext = nullptr;
    if (!windowHandle)
        return false;
    const bool destroyed = DestroyWindow(windowHandle) != 0;
    windowHandle = nullptr;
    return released && destroyed;
}

bool SysCreateContext() {
    renderContext = deviceContext ? wglCreateContext(deviceContext) : nullptr;
    if (!renderContext)
        TellReason("cannot create the GL context");
    return renderContext != nullptr;
}

bool SysMakeCurrent(bool current) {
    if (!current)
        return wglMakeCurrent(nullptr, nullptr) != 0;
    if (!wglMakeCurrent(deviceContext, renderContext)) {
        TellReason("cannot make the GL context current");
        return false;
    }
    return true;
}

bool SysDeleteContext() {
    if (!renderContext)
        return false;
    const bool deleted = wglDeleteContext(renderContext) != 0;
    renderContext = nullptr;
    return deleted;
}

void SysShowWindow() {
    // Showing and raising the window sends its procedure the size and the activation.
    ShowWindow(windowHandle, SW_SHOW);
    SetForegroundWindow(windowHandle);
    SetFocus(windowHandle);
}

void SysSwapBuffers() {
    if (deviceContext)
        SwapBuffers(deviceContext);
}

// A frame per pass, as fast as they come.
int SysWaitForDueFrames() {
    return 1;
}

bool SysPeekMessage(SysMessage* message) {
    MSG taken;
    if (!PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE))
        return false;
    lastMessage = taken;
    message->kind = taken.message;
    message->param = static_cast<uint32_t>(taken.wParam);
    message->extra = static_cast<int32_t>(taken.lParam);
    return true;
}

void SysWaitMessage() {
    WaitMessage(); // the frame timer's ticks are messages too
}

int32_t SysDispatchMessage(const SysMessage* message) {
    if (message->kind != lastMessage.message)
        return windowProc ? windowProc(message->kind, message->param, message->extra) : 0;
    TranslateMessage(&lastMessage);
    return static_cast<int32_t>(DispatchMessageA(&lastMessage));
}

void SysPostQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

void SysSetTimer() {
    // The system's timer: ticks come at most every 10 ms and only when the queue is otherwise
    // empty, and one pending tick stands for any number.
    HWND window = windowHandle ? windowHandle : handling.window;
    if (window)
        SetTimer(window, 1, 1, nullptr);
}

int32_t SysDefaultWindowProc(uint32_t kind, uint32_t param, int32_t extra) {
    if (handling.window && handling.message == kind) {
        handling.defaultResult =
            DefWindowProcA(handling.window, kind, handling.wParam, handling.lParam);
        return static_cast<int32_t>(handling.defaultResult);
    }
    if (!windowHandle)
        return 0;
    return static_cast<int32_t>(DefWindowProcA(windowHandle, kind, param, extra));
}
