#include "app/main_loop.h"

#include "app/view.h"
#include "platform/sys.h"
#include "scene/frame.h"
#include "scene/outline_font.h"
#include "scene/snowflake.h"

bool keyDown[256];
bool isActive = true;

static const uint32_t escapeKey = 27;

int32_t DemoWindowProc(uint32_t kind, uint32_t param, int32_t extra) {
    switch (kind) {
    case SYS_MSG_SIZE: {
        const uint32_t size = static_cast<uint32_t>(extra);
        ResizeScene(static_cast<int>(size & 0xFFFF), static_cast<int>(size >> 16));
        return 0;
    }
    case SYS_MSG_ACTIVATE:
        SysSetTimer();
        isActive = (param >> 16) == 0;
        return 0;
    case SYS_MSG_CLOSE:
        FreeSceneFont();
        SysPostQuitMessage(0);
        FreeSnowflakeList();
        return 0;
    case SYS_MSG_KEYDOWN:
        if (param < 256)
            keyDown[param] = true;
        return 0;
    case SYS_MSG_KEYUP:
        if (param < 256)
            keyDown[param] = false;
        return 0;
    case SYS_MSG_SYSCOMMAND:
        if (param == SYS_CMD_SCREENSAVE || param == SYS_CMD_MONITORPOWER)
            return 0;
        break;
    case SYS_MSG_TIMER:
        RenderFrame();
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
        } else {
            const bool keepRunning = isActive ? RenderFrame() : true;
            if (!keepRunning || keyDown[escapeKey])
                done = true;
            else
                SysSwapBuffers();
        }
        // Escape ends the loop in the very pass that dispatched its key-down.
        if (keyDown[escapeKey]) {
            keyDown[escapeKey] = false;
            done = true;
        }
    }
    return message.param;
}
