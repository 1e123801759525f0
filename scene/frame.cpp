#include "scene/frame.h"

#include "assets/textures.h"
#include "scene/logo.h"
#include "scene/particles.h"
#include "scene/scroller.h"
#include "scene/snowflake.h"

#include <GL/gl.h>
#include <GL/glu.h>

float demoClock = -65535.0f;

// Covers the 4:3 view at z = 0: the sides are cut a little, the height just fits.
static const float backdropHalfWidth = 2.9f;
static const float backdropHalfHeight = 2.07f;

bool RenderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    DrawBackdrop();
    DrawSnowflake();
    AdvanceScroller();
    DrawScroller();
    DrawLogoOverlay();
    DrawParticles();
    UpdateParticles();
    AdvanceDemoClock();
    return true;
}

void DrawBackdrop() {
    glBindTexture(GL_TEXTURE_2D, textureSlot[1]);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-backdropHalfWidth, backdropHalfHeight, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-backdropHalfWidth, -backdropHalfHeight, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(backdropHalfWidth, -backdropHalfHeight, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(backdropHalfWidth, backdropHalfHeight, 0.0f);
    glEnd();
    glEnable(GL_BLEND);
}

void AdvanceDemoClock() {
    // The sum is rounded back to float, so the step depends on the clock's magnitude.
    demoClock = static_cast<float>(static_cast<double>(demoClock) + 0.1);
}
