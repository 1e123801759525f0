// What every window system does alike: a box nobody sees, and a window being shown.
#include "platform/sys_common.h"

#include <cstdio>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

bool SysBoxAsksYesNo(int style) {
    return (style & 0x0F) == SYS_MB_YESNO;
}

SysAnswer SysBoxDefaultAnswer(int style) {
    return SysBoxAsksYesNo(style) ? SYS_ID_YES : SYS_ID_OK;
}

SysAnswer SysBoxEscapeAnswer(int style) {
    return SysBoxAsksYesNo(style) ? SYS_ID_NO : SYS_ID_OK;
}

SysAnswer SysTellUnshownBox(const char* text, const char* caption, int style) {
#if defined(__EMSCRIPTEN__)
    // The console's ordinary line: the box's words are no failure of the page.
    emscripten_log(EM_LOG_CONSOLE, "%s: %s", caption, text);
#else
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
#endif
    return SysBoxDefaultAnswer(style);
}

int32_t SysPackSize(int width, int height) {
    return static_cast<int32_t>((static_cast<uint32_t>(width) & 0xFFFF) |
                                (static_cast<uint32_t>(height) << 16));
}

void SysTellShown(SysWindowProc proc, int width, int height) {
    if (!proc)
        return;
    proc(SYS_MSG_SIZE, 0, SysPackSize(width, height));
    proc(SYS_MSG_ACTIVATE, 1, 0);
}
