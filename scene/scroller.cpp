// The text scroller: every 13th frame the row shifts one character along scrollText, and every
// frame the letters drift left while a travelling wave lifts and pushes them.
#include "scene/scroller.h"
#include "scene/scroller_testing.h"

#include <cmath>

#include <GL/gl.h>

#include "assets/textures.h"
#include "scene/outline_font.h"
#include "scene/tables/scroll_text.h"

int scrollStart = 0;
int scrollCountdown = 12;
ScrollerCell scrollerCells[scrollerCellCount];
float wavePhaseFast = 0.0f;
float wavePhaseSlow = 0.0f;

static const int refillInterval = 12; // frames of countdown between two refill frames
static const char terminator = '%';

void ResetScrollerRow() {
    for (int i = 0; i < scrollerCellCount; i++) {
        scrollerCells[i].x = -14.0f + 0.5f * i;
        scrollerCells[i].z = -15.0f;
    }
}

// Puts the next window of the text into the row; at the terminator the text starts over.
static void RefillRow() {
    for (int i = 0; i < scrollerCellCount; i++) {
        if (scrollText[scrollStart + i] == terminator)
            scrollStart = 0;
        scrollerCells[i].text[0] = scrollText[scrollStart + i];
        scrollerCells[i].text[1] = '\0';
    }
    ResetScrollerRow();
    scrollStart++;
    scrollCountdown = refillInterval;
}

void AdvanceScroller() {
    if (scrollCountdown > 0)
        scrollCountdown--;
    else
        RefillRow();

    float fast = wavePhaseFast;
    float slow = wavePhaseSlow;
    for (int i = 0; i < scrollerCellCount; i++) {
        ScrollerCell* cell = &scrollerCells[i];
        cell->x = (float)(cell->x - 0.04);
        cell->y = (float)(std::sin(2.0 * wavePhaseSlow) + std::sin(1.5 * wavePhaseFast) - 6.0);
        cell->z = (float)(std::cos(16.0 * wavePhaseSlow) - 15.0);
        wavePhaseFast += 0.08f;
        wavePhaseSlow += 0.0081f;
    }
    // the next frame starts one cell further along the wave, whatever the loop summed up
    wavePhaseFast = fast + 0.08f;
    wavePhaseSlow = slow + 0.0081f;
}

void DrawScroller() {
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, textureSlot[5]);
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < scrollerCellCount; i++) {
        glPushMatrix();
        glTranslatef(scrollerCells[i].x, scrollerCells[i].y, scrollerCells[i].z);
        PrintOutlineText("%s", scrollerCells[i].text); // text, never a format
        glPopMatrix();
    }
    glPopMatrix();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor3ub(255, 255, 255);
}
