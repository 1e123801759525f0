#include "app/demo.h"

#include "app/loading.h"
#include "app/main_loop.h"
#include "app/view.h"
#include "app/window.h"
#include "assets/music.h"
#include "platform/data_root.h"
#include "platform/process.h"
#include "platform/sys.h"

// Up to the first frame; demoGoesOn, or the exit status. surfaceFailed is set when the surface
// could not be brought up.
static int StartDemo(const DemoHost& host, bool* surfaceFailed) {
    if (host.start) {
        const int status = host.start();
        if (status != demoGoesOn)
            return status;
    }
    FindDataRoot(); // once, before anything is read: the whole run uses the same data folder
    if (host.prefetchMusic)
        PrefetchMusic(); // the track decodes while the viewer answers the question
    if (host.prepareScene)
        PrepareDemoScene(); // and so do the pictures, the letters and the snowflake
    if (host.whilePreparing) {
        const int status = host.whilePreparing();
        if (status != demoGoesOn)
            return status;
    } else if (SysShowMessageBox("Fullscreen?", "FullScreen?",
                                 SYS_MB_YESNO | SYS_MB_ICONQUESTION) == SYS_ID_NO) {
        isFullscreen = false;
    }
    // A failed creation has told the viewer already; it must not look like success.
    const bool surfaceUp =
        host.openSurface ? host.openSurface()
                         : CreateDemoWindow(demoTitle, screenWidth, screenHeight, 32, isFullscreen);
    if (!surfaceUp) {
        *surfaceFailed = true;
        return 1;
    }
    if (host.openSurface)
        LoadDemoScene();
    return host.loaded ? host.loaded() : demoGoesOn;
}

int RunDemo(const DemoHost& host) {
    StartProcess(host.programName);
    bool surfaceFailed = false;
    int status = StartDemo(host, &surfaceFailed);
    if (status == demoGoesOn)
        status = host.run ? host.run() : static_cast<int>(RunMainLoop());
    if (host.release)
        host.release();
    if (!surfaceFailed)
        UnloadDemoScene(); // after a close the font and the snowflake list are released already
    DropDemoScenePreparation();
    if (!surfaceFailed)
        DestroyDemoWindow();
    return status;
}
