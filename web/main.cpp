// Frostlume in the browser: fetches its data, asks for fullscreen in a page dialog, brings up
// the canvas, loads, then runs the scene until Escape. The page has no threads to prepare on, so
// the loading does all of its work itself; every wait lets the page run (Asyncify), so its life
// is the desktop's own (RunDemo). When it ends the page says so (Module.onExit).
#include "app/demo.h"
#include "assets/data_files.h"
#include "platform/calendar.h"
#include "platform/browser/data_root_browser.h"
#include "platform/browser/sys_emscripten.h"

#include <emscripten.h>

// A test that set globalThis.frostlumeTest.seed before the page loaded runs with that seed, so
// that its frames can be compared with the desktop's; -1 without one.
EM_JS(double, TestSeed, (), {
    const test = globalThis.frostlumeTest;
    return test && typeof test.seed == 'number' ? test.seed : -1;
});

// The page's side of the window system first, then the data files the page fetched, put into the
// program's file system; a test's seed fixes the calendar for the loading.
static int StartInPage() {
    SysWebStart();
    FetchDataFiles(dataFiles, sizeof dataFiles / sizeof dataFiles[0]);
    const double seed = TestSeed();
    if (seed >= 0)
        FixCalendarSeconds(static_cast<uint32_t>(seed));
    return demoGoesOn;
}

static int CountSceneFrames() {
    SysWebCountFrames();
    return demoGoesOn;
}

static const DemoHost page = {
    .programName = "frostlume",
    .start = StartInPage,
    .prefetchMusic = true,
    .prepareScene = false,
    .loaded = CountSceneFrames,
};

int main() {
    const int status = RunDemo(page);
    // main has been suspended and resumed on the way: only an exit ends the program now.
    emscripten_force_exit(status);
    return status;
}
