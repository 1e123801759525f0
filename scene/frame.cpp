/*
 * Sets the camera afresh, then draws the backdrop before the logo, whose layers blend with the
 * pixels already there.
 */
#include "scene/frame.h"

#include "scene/backdrop.h"
#include "scene/clock.h"
#include "scene/logo.h"
#include "scene/particles.h"
#include "scene/scroller.h"
#include "scene/snowflake.h"

#include "platform/gl1.h"

bool RenderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    DrawBackdrop();
    DrawSnowflake();
    AdvanceScroller();
    DrawScroller();
    DrawLogoOverlay();
    // Entered with the state the logo leaves: depth testing off, alpha-weighted additive blending.
    DrawParticles();
    UpdateParticles();
    AdvanceDemoClock();
    return true;
}
