// The loading context of a window system that lends none (offscreen EGL, Win32, the browser):
// the loading stays on the window's thread.
#include "platform/sys.h"

bool SysCreateLoadingContext() {
    return false;
}

bool SysMakeLoadingContextCurrent(bool) {
    return false;
}

void SysDeleteLoadingContext() {}
