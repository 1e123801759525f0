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

#include <GL/glu.h>

// The bar's frame is 610 units wide, centred in 800, 33..42 units above the bottom.
static const int barLeft = 95;
static const int barWidth = 610;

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

bool InitDemo() {
    LoadDemoScene();
    if (InitSound()) {
        StepDone("sound start");
        StartMusic();
        StepDone("music load");
    }
    return true;
}
