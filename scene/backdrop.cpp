#include "scene/backdrop.h"

#include "assets/textures.h"

#include "platform/gl1.h"

// Covers the 4:3 view at z = 0: the sides are cut a little, the height just fits.
static const float backdropHalfWidth = 2.9f;
static const float backdropHalfHeight = 2.07f;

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
