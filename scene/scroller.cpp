// The text scroller: every 13th frame the row shifts one character along scrollText, and every
// frame the letters drift left while a travelling wave lifts and pushes them.
#include "scene/scroller.h"
#include "scene/scroller_testing.h"

#include <cmath>

#include "platform/gl1.h"

#include "assets/textures.h"
#include "scene/outline_font.h"
#include "scene/tables/scroll_text.h"

ScrollerState scrollerState = scrollerStateAtStart;

static const int refillInterval = 12; // frames of countdown between two refill frames
static const char terminator = '%';

void ResetScrollerRow() {
    for (int i = 0; i < scrollerCellCount; i++) {
        scrollerState.scrollerCells[i].x = -14.0f + 0.5f * i;
        scrollerState.scrollerCells[i].z = -15.0f;
    }
}

// Puts the next window of the text into the row; at the terminator the text starts over.
static void RefillRow() {
    for (int i = 0; i < scrollerCellCount; i++) {
        if (scrollText[scrollerState.scrollStart + i] == terminator)
            scrollerState.scrollStart = 0;
        scrollerState.scrollerCells[i].text[0] = scrollText[scrollerState.scrollStart + i];
        scrollerState.scrollerCells[i].text[1] = '\0';
    }
    ResetScrollerRow();
    scrollerState.scrollStart++;
    scrollerState.scrollCountdown = refillInterval;
}

void AdvanceScroller() {
    if (scrollerState.scrollCountdown > 0)
        scrollerState.scrollCountdown--;
    else
        RefillRow();

    float fast = scrollerState.wavePhaseFast;
    float slow = scrollerState.wavePhaseSlow;
    for (int i = 0; i < scrollerCellCount; i++) {
        ScrollerCell* cell = &scrollerState.scrollerCells[i];
        cell->x = (float)(cell->x - 0.04);
        cell->y = (float)(std::sin(2.0 * scrollerState.wavePhaseSlow) +
                          std::sin(1.5 * scrollerState.wavePhaseFast) - 6.0);
        cell->z = (float)(std::cos(16.0 * scrollerState.wavePhaseSlow) - 15.0);
        scrollerState.wavePhaseFast += 0.08f;
        scrollerState.wavePhaseSlow += 0.0081f;
    }
    // the next frame starts one cell further along the wave, whatever the loop summed up
    scrollerState.wavePhaseFast = fast + 0.08f;
    scrollerState.wavePhaseSlow = slow + 0.0081f;
}

void StartScrollerChrome() {
    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, textureSlot[5]);
}

void DrawScroller() {
    glDisable(GL_BLEND);
    StartScrollerChrome();
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < scrollerCellCount; i++) {
        glPushMatrix();
        glTranslatef(scrollerState.scrollerCells[i].x, scrollerState.scrollerCells[i].y,
                     scrollerState.scrollerCells[i].z);
        PrintOutlineText("%s", scrollerState.scrollerCells[i].text); // text, never a format
        glPopMatrix();
    }
    glPopMatrix();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor3ub(255, 255, 255);
}
