#include "app/loading.h"
#include "app/loading_testing.h"

#include "app/view.h"
#include "assets/music.h"
#include "assets/textures.h"
#include "platform/calendar.h"
#include "platform/sys.h"
#include "scene/outline_font.h"
#include "scene/particles.h"
#include "scene/random.h"
#include "scene/scroller.h"
#include "scene/snowflake.h"

#include "platform/gl1.h"
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// The bar's frame is 610 units wide, centred in 800, 33..42 units above the bottom.
static const int barLeft = 95;
static const int barWidth = 610;

// What the preparing thread has finished, in the order it works.
enum PreparedPart : int { preparedNothing, preparedPictures, preparedFont, preparedAll };

static struct {
    std::thread worker;
    bool running; // the worker was started and not yet joined
    std::mutex lock;
    std::condition_variable progressed;
    int done; // guarded by lock: the last PreparedPart finished
} preparation;

static void MarkPrepared(int part) {
    {
        std::lock_guard<std::mutex> hold(preparation.lock);
        preparation.done = part;
    }
    preparation.progressed.notify_all();
}

static void PrepareInBackground() {
    PrepareAllPictures();
    MarkPrepared(preparedPictures);
    PrepareSceneFont();
    MarkPrepared(preparedFont);
    PrepareSnowflakeArrays();
    MarkPrepared(preparedAll);
}

void PrepareDemoScene() {
    if (preparation.running)
        return;
    preparation.done = preparedNothing;
    try {
        preparation.worker = std::thread(PrepareInBackground);
        preparation.running = true;
    } catch (const std::system_error&) {
        // No thread to be had: the loading does all of it itself, as without a preparation.
    }
}

// Waits until the preparing thread has finished part; at once when none was started.
static void WaitForPrepared(int part) {
    if (!preparation.running)
        return;
    std::unique_lock<std::mutex> hold(preparation.lock);
    preparation.progressed.wait(hold, [part] { return preparation.done >= part; });
}

static void EndPreparation() {
    if (!preparation.running)
        return;
    preparation.worker.join();
    preparation.running = false;
}

void DropDemoScenePreparation() {
    EndPreparation();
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
    EndPreparation();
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
        StepDone("sound start");
        StartMusic();
        StepDone("music load");
    }
    return true;
}
