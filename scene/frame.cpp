#include "scene/frame.h"

#include "scene/backdrop.h"
#include "scene/clock.h"
#include "scene/logo.h"
#include "scene/particles.h"
#include "scene/scroller.h"
#include "scene/snowflake.h"

#include "platform/gl1.h"

// The frame's one order, drawn or only stepped: each element's step keeps its place beside its
// drawing, so a stepped frame leaves the state a drawn one does.
static void RunFrame(bool drawn) {
    if (drawn) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
        DrawBackdrop();
        DrawSnowflake();
    }
    AdvanceScroller();
    if (drawn)
        DrawScroller();
    StepLogoOverlay();
    if (drawn) {
        DrawLogoOverlay();
        DrawParticles();
    }
    TurnParticles();
    UpdateParticles();
    AdvanceDemoClock();
}

bool RenderFrame() {
    RunFrame(true);
    return true;
}

void StepFrame() {
    RunFrame(false);
}
