// Frostlume in the browser: fetches its data, asks for fullscreen in a page dialog, brings up
// the canvas, loads, then runs the scene until Escape. The page has no threads to prepare on, so
// the loading does all of its work itself; every wait lets the page run (Asyncify), so the
// lifecycle is the desktop's own. When it ends the page says so (Module.onExit).
#include "app/loading.h"
#include "app/main_loop.h"
#include "app/view.h"
#include "app/window.h"
#include "assets/data_files.h"
#include "assets/music.h"
#include "platform/calendar.h"
#include "platform/data_root.h"
#include "platform/browser/data_root_browser.h"
#include "platform/process.h"
#include "platform/sys.h"
#include "platform/browser/sys_emscripten.h"

#include <emscripten.h>

// A test that set globalThis.frostlumeTest.seed before the page loaded runs with that seed, so
// that its frames can be compared with the desktop's; -1 without one.
EM_JS(double, TestSeed, (), {
    const test = globalThis.frostlumeTest;
    return test && typeof test.seed == 'number' ? test.seed : -1;
});

int main() {
    StartProcess("frostlume");
    SysWebStart();
    FindDataRoot();
    FetchDataFiles(dataFiles, sizeof dataFiles / sizeof dataFiles[0]);
    const double seed = TestSeed();
    if (seed >= 0)
        FixCalendarSeconds(static_cast<uint32_t>(seed));
    PrefetchMusic();
    if (SysShowMessageBox("Fullscreen?", "FullScreen?", SYS_MB_YESNO | SYS_MB_ICONQUESTION) ==
        SYS_ID_NO)
        isFullscreen = false;
    if (!CreateDemoWindow(demoTitle, screenWidth, screenHeight, 32, isFullscreen)) {
        DropDemoScenePreparation();
        emscripten_force_exit(1);
    }
    SysWebCountFrames();
    const uint32_t exitCode = RunMainLoop();
    UnloadDemoScene(); // after a close the font and the snowflake list are released already
    DestroyDemoWindow();
    // main has been suspended and resumed on the way: only an exit ends the program now.
    emscripten_force_exit(static_cast<int>(exitCode));
    return static_cast<int>(exitCode);
}
