// Frostlume on the desktop (X11 with SDL2; Windows with Win32 and WGL): asks for fullscreen,
// opens the window, loads, then runs the scene until Escape. The music and the scene are
// prepared on threads while the question waits, where threads may run beside the window
// system's forked boxes.
#include "app/demo.h"
#include "platform/process.h"

static const DemoHost desktop = {
    .programName = "frostlume",
    .prefetchMusic = threadsBesideForks,
    .prepareScene = threadsBesideForks,
};

int main() {
    return RunDemo(desktop);
}
