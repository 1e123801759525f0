#include "app/loading.h"
#include "app/loading_testing.h"

#include "app/view.h"
#include "assets/music.h"
#include "assets/textures.h"
#include "platform/calendar.h"
#include "platform/sound.h"
#include "platform/sys.h"
#include "scene/outline_font.h"
#include "scene/particles.h"
#include "scene/random.h"
#include "scene/scroller.h"
#include "scene/snowflake.h"

#include "platform/gl1.h"
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

// The bar's frame is 610 units wide, centred in 800, 33..42 units above the bottom.
static const int barLeft = 95;
static const int barWidth = 610;

// Work on a thread of its own, in parts finished in order, that the window's thread waits for.
// The thread is held by pointer: a process that exits while it runs (an X server gone away) must
// not end in the thread object's destructor, which would abort it.
struct BackgroundWork {
    std::thread* worker;
    bool running; // the worker was started and not yet joined
    std::mutex lock;
    std::condition_variable progressed;
    int done; // guarded by lock: the last part finished
};

// What the preparing thread has finished, in the order it works; it needs no GL.
enum PreparedPart : int { preparedNothing, preparedPictures, preparedFont, preparedAll };
static BackgroundWork preparation;

// While the window's thread waits for a part (a read may stall for any time: a hung mount), it
// answers the window this often: Escape and a close request end the demo at once.
static const std::chrono::milliseconds answerWindowEvery(50);
static const uint32_t escapeKey = 27;

static void MarkDone(BackgroundWork* work, int part) {
    {
        std::lock_guard<std::mutex> hold(work->lock);
        work->done = part;
    }
    work->progressed.notify_all();
}

// Ends the demo during the loading, as Escape (27) or a close request (0) end it later: the
// desktop's mode comes back and the pointer shows, and the process ends with the threads still
// at work (one may wait on a read for ever), so no teardown touches what they use.
[[noreturn]] static void EndWhileLoading(int exitCode) {
    SysRestoreDisplayMode();
    SysShowPointer(true);
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// Set once a quit message came while the loading waited: it is the main loop's, posted again,
// and the window is left to the main loop from then on.
static bool quitWhileLoading = false;

// Takes the window's messages that came while the loading waits: Escape and a close request end
// the demo, the timer's ticks wait for the scene, the rest goes to the window procedure.
static void AnswerWindowWhileWaiting() {
    SysMessage message;
    while (!quitWhileLoading && SysPeekMessage(&message)) {
        if (message.kind == SYS_MSG_KEYDOWN && message.param == escapeKey)
            EndWhileLoading(27);
        if (message.kind == SYS_MSG_CLOSE)
            EndWhileLoading(0);
        if (message.kind == SYS_MSG_QUIT) {
            quitWhileLoading = true;
            SysPostQuitMessage(static_cast<int>(message.param));
        } else if (message.kind != SYS_MSG_TIMER) {
            SysDispatchMessage(&message);
        }
    }
}

// Waits until the preparing thread has finished part, answering the window meanwhile; at once
// when none was started.
static void WaitForPrepared(int part) {
    if (!preparation.running)
        return;
    std::unique_lock<std::mutex> hold(preparation.lock);
    const auto reached = [part] { return preparation.done >= part; };
    while (!preparation.progressed.wait_for(hold, answerWindowEvery, reached)) {
        hold.unlock();
        AnswerWindowWhileWaiting();
        hold.lock();
    }
}

// Starts body on a thread of its own; work stays not running when no thread is to be had.
static void StartWork(BackgroundWork* work, void (*body)()) {
    work->done = 0;
    try {
        work->worker = new std::thread(body);
        work->running = true;
    } catch (const std::exception&) { // no thread, or no memory for one
    }
}

static void EndWork(BackgroundWork* work) {
    if (!work->running)
        return;
    work->worker->join();
    delete work->worker;
    work->worker = nullptr;
    work->running = false;
}

static void PrepareInBackground() {
    PrepareAllPictures();
    MarkDone(&preparation, preparedPictures);
    PrepareSceneFont();
    MarkDone(&preparation, preparedFont);
    PrepareSnowflakeArrays();
    MarkDone(&preparation, preparedAll);
}

void PrepareDemoScene() {
    // No thread to be had: the loading does all of it itself, as without a preparation.
    if (!preparation.running)
        StartWork(&preparation, PrepareInBackground);
}

void DropDemoScenePreparation() {
    EndWork(&preparation);
    DropPreparedPictures();
    DropSceneFontPreparation();
    DropSnowflakeArrays();
}

static void StepDone(const char* step) {
    if (LoadingStepDone)
        LoadingStepDone(step);
}

static void SetLoadingClearColour() {
    glClearColor(0.14f, 0.26f, 1.0f, 0.0f);
}

void DrawLoadingBar(float progress) {
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, static_cast<double>(screenWidth), 0.0, static_cast<double>(screenHeight));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLineWidth(2.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2i(barLeft, 33);
    glVertex2i(barLeft + barWidth, 33);
    glVertex2i(barLeft + barWidth, 42);
    glVertex2i(barLeft, 42);
    glEnd();
    glLineWidth(1.0f);
    const int fillRight = static_cast<int>(progress * static_cast<float>(barWidth) + barLeft);
    glBegin(GL_QUADS);
    glVertex2i(barLeft, 34);
    glVertex2i(fillRight, 34);
    glVertex2i(fillRight, 41);
    glVertex2i(barLeft, 41);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    SysSwapBuffers();
}

void LoadDemoScene() {
    quitWhileLoading = false;
    StepDone("window and context");
    SetLoadingClearColour();
    DrawLoadingBar(0.0f);
    StepDone("loading bar");
    WaitForPrepared(preparedPictures);
    LoadAllTextures();
    StepDone("textures");
    DrawLoadingBar(0.3f);
    StepDone("loading bar");
    InitParticles();
    StepDone("particles");
    SetLoadingClearColour();
    DrawLoadingBar(0.4f);
    StepDone("loading bar");
    // Seeded only now: the flakes' layout is the same on every run, the logo's jitter is not.
    SeedRandom(GetCalendarSeconds());
    WaitForPrepared(preparedFont);
    BuildSceneFont();
    StepDone("font");
    SetLoadingClearColour();
    DrawLoadingBar(0.6f);
    StepDone("loading bar");
    ResetScrollerRow();
    StepDone("scroller");
    SetLoadingClearColour();
    DrawLoadingBar(0.8f);
    StepDone("loading bar");
    WaitForPrepared(preparedAll);
    EndWork(&preparation);
    BuildSnowflakeList();
    StepDone("mesh list");
    SetLoadingClearColour();
    DrawLoadingBar(1.0f);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    // The first frame composes like every later one: nothing is hidden by the depth test.
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    StepDone("loading bar");
}

void UnloadDemoScene() {
    FreeSceneFont();
    FreeSnowflakeList();
    FreeAllTextures();
}

bool InitDemo() {
    LoadDemoScene();
    if (InitSound()) {
        // The music's decoding may still wait on its read: the window is answered meanwhile.
        while (!SoundPrefetchFinished()) {
            AnswerWindowWhileWaiting();
            std::this_thread::sleep_for(answerWindowEvery);
        }
        StepDone("sound start");
        StartMusic();
        StepDone("music load");
    }
    return true;
}
