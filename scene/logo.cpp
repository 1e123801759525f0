/*
 * Draws a small trembling quad in two blended passes; stepping alone changes the offsets and
 * drawing only reads them, so a frame stepped without drawing uses the same random numbers.
 */
#include "scene/logo.h"
#include "scene/logo_testing.h"

#include "assets/textures.h"
#include "scene/random.h"

#include "platform/gl1.h"

LogoState logoState = logoStateAtStart;
static const float logoBaseX = -2.2f;
static const float logoBaseY = -1.7f;
static const float logoHalfWidth = 0.47f;
static const float logoHalfHeight = 0.4f;
static const double logoJitterStep = 0.00125;

static void DrawLogoQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-logoHalfWidth, logoHalfHeight, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(logoHalfWidth, logoHalfHeight, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(logoHalfWidth, -logoHalfHeight, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-logoHalfWidth, -logoHalfHeight, 0.0f);
    glEnd();
}

void StepLogoOverlay() {
    if (logoState.logoJitterCountdown != 0) {
        --logoState.logoJitterCountdown;
    } else {
        // X takes the first random number and Y the second; swapping them changes the path.
        logoState.logoJitterX = NextRandom() % 20;
        logoState.logoJitterY = NextRandom() % 20;
        logoState.logoJitterCountdown = 2;
    }
}

void DrawLogoOverlay() {
    glPushMatrix();
    // The largest offset, 19, adds 19 * 0.00125 = 0.02375, so x stays within -2.2..-2.17625.
    glTranslatef(static_cast<float>(logoState.logoJitterX * logoJitterStep + logoBaseX),
                 static_cast<float>(logoState.logoJitterY * logoJitterStep + logoBaseY), 0.0f);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, textureSlot[8]);
    // Black mask texels darken the scene to black, so the additive pass shows its colours unmixed
    // there; white ones keep the scene.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    DrawLogoQuad();
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, textureSlot[7]);
    DrawLogoQuad();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPopMatrix();
}
