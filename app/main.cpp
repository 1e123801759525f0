// Frostlume: asks for fullscreen, opens the window, loads, then runs the scene until Escape.
// Its life is the one every host of the demo follows: PrepareDemoScene (the work that needs no
// GL, while the question waits), the surface brought up (OpenDemoSurface), LoadDemoScene,
// RenderFrame for each frame, UnloadDemoScene, the surface torn down (DestroyDemoWindow).
#include "app/loading.h"
#include "app/main_loop.h"
#include "app/view.h"
#include "app/window.h"
#include "assets/music.h"
#include "platform/data_root.h"
#include "platform/process.h"
#include "platform/sys.h"

int main() {
    StartProcess("frostlume"); // a closed stderr must not become the X connection
    FindDataRoot(); // once, before anything is read: the whole run uses the same data folder
    if (loadingThreadsBesideForks) {
        PrefetchMusic();    // the track decodes while the viewer answers the question
        PrepareDemoScene(); // and so do the pictures, the letters and the snowflake
    }
    if (SysShowMessageBox("Fullscreen?", "FullScreen?", SYS_MB_YESNO | SYS_MB_ICONQUESTION) ==
        SYS_ID_NO)
        isFullscreen = false;
    // A failed creation has told the viewer already; it must not look like success.
    if (!CreateDemoWindow(demoTitle, screenWidth, screenHeight, 32, isFullscreen)) {
        DropDemoScenePreparation();
        return 1;
    }
    const uint32_t exitCode = RunMainLoop();
    UnloadDemoScene(); // after a close the font and the snowflake list are released already
    DestroyDemoWindow();
    return static_cast<int>(exitCode);
}
