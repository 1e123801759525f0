// The demo's life, the one every host runs: the question asked while the scene is prepared, the
// surface brought up, the scene loaded, the frames, then the scene and the surface released.
#pragma once

// What a host's step returns when the demo goes on; otherwise the program's exit status.
inline constexpr int demoGoesOn = -1;

// What a host adds to the demo's life or does its own way; a step left null is the demo's own.
// Each step that may end the program returns demoGoesOn or the exit status.
struct DemoHost {
    const char* programName = nullptr; // starts every report line (StartProcess)
    // The host's first steps, before the data folder is found (the command line, the page's
    // files); null: none.
    int (*start)() = nullptr;
    // The track decodes on a thread of its own while the question waits (PrefetchMusic), and the
    // scene's work that needs no GL on another (PrepareDemoScene).
    bool prefetchMusic = false;
    bool prepareScene = false;
    // The host's work while the scene is prepared, in place of the question; null: "Fullscreen?".
    int (*whilePreparing)() = nullptr;
    // Brings up a surface of the host's own, into which the scene loads without sound; false once
    // told, with whatever was made released. Null: the demo's window, its loading and its sound
    // (CreateDemoWindow).
    bool (*openSurface)() = nullptr;
    // What the host starts once the scene is loaded, before the first frame; null: nothing.
    int (*loaded)() = nullptr;
    // The frames, to the exit status; null: the demo's main loop (RunMainLoop).
    int (*run)() = nullptr;
    // Releases what the host's own steps brought up, each release harmless where nothing was,
    // before the scene and the surface go; null: nothing.
    void (*release)() = nullptr;
};

// Runs the demo's life on the host and returns the program's exit status: StartProcess, the
// host's start, FindDataRoot, the music's prefetch and the scene's preparation where the host
// asks for them, the question (or the host's own work) meanwhile, the surface with the scene
// loaded, the host's own steps after the loading, the frames; then, however it ended, the host's
// release, UnloadDemoScene, DropDemoScenePreparation and DestroyDemoWindow. A surface that could
// not be brought up has released itself: the scene and the surface are then left alone.
int RunDemo(const DemoHost& host);
