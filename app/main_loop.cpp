#include "app/main_loop.h"
#include "app/main_loop_testing.h"

#include "app/view.h"
#include "platform/sys.h"
#include "scene/frame.h"
#include "scene/outline_font.h"
#include "scene/snowflake.h"

ShellInput shellInput = shellInputAtStart;

static const uint32_t escapeKey = 27;

// Runs the frames of the scene the window system's pace has due: all but the last stepped
// without being drawn, the last drawn into the back buffer; RenderFrame's result.
static bool RunDueFrames() {
    for (int due = SysWaitForDueFrames(); due > 1; --due)
        StepFrame();
    return RenderFrame();
}

int32_t DemoWindowProc(uint32_t kind, uint32_t param, int32_t extra) {
    switch (kind) {
    case SYS_MSG_SIZE: {
        const uint32_t size = static_cast<uint32_t>(extra);
        ResizeScene(static_cast<int>(size & 0xFFFF), static_cast<int>(size >> 16));
        return 0;
    }
    case SYS_MSG_ACTIVATE:
        SysSetTimer();
        shellInput.isActive = (param >> 16) == 0;
        return 0;
    case SYS_MSG_CLOSE:
        FreeSceneFont();
        SysPostQuitMessage(0);
        FreeSnowflakeList();
        return 0;
    case SYS_MSG_KEYDOWN:
        if (param < 256)
            shellInput.keyDown[param] = true;
        return 0;
    case SYS_MSG_KEYUP:
        if (param < 256)
            shellInput.keyDown[param] = false;
        return 0;
    case SYS_MSG_SYSCOMMAND:
        if (param == SYS_CMD_SCREENSAVE || param == SYS_CMD_MONITORPOWER)
            return 0;
        break;
    case SYS_MSG_TIMER:
        RunDueFrames();
        SysSwapBuffers();
        return 0;
    default:
        break;
    }
    return SysDefaultWindowProc(kind, param, extra);
}

uint32_t RunMainLoop() {
    SysMessage message = {};
    bool done = false;
    while (!done) {
        if (SysPeekMessage(&message)) {
            if (message.kind == SYS_MSG_QUIT)
                done = true;
            else
                SysDispatchMessage(&message);
        } else if (!shellInput.isActive) {
            // Minimised: nothing is drawn, and nothing is presented but the timer's frames; the
            // loop waits for the next message or tick instead of spinning.
            if (!shellInput.keyDown[escapeKey])
                SysWaitMessage();
        } else if (!RunDueFrames() || shellInput.keyDown[escapeKey]) {
            done = true;
        } else {
            SysSwapBuffers();
        }
        // Escape ends the loop in the very pass that dispatched its key-down.
        if (shellInput.keyDown[escapeKey]) {
            shellInput.keyDown[escapeKey] = false;
            done = true;
        }
    }
    return message.param;
}
