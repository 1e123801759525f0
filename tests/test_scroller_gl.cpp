// The scroller drawn for real: letters appear in the lower band once the row is filled,
// sphere-mapped with slot 5, and the frame's graphics state comes back as it was.
#include "scene/scroller.h"
#include "scene/scroller_testing.h"
#include "assets/textures.h"
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"
#include "tests/gl_window.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

namespace {

// Frames 1..n of the row from its loading state.
void RunFrames(int n) {
    scrollerState = scrollerStateAtStart;
    ResetScrollerRow();
    for (int frame = 0; frame < n; frame++)
        AdvanceScroller();
}

// Draws the scroller the way a frame does, over black, from a state that would spoil the
// letters if it leaked into them: additive-nothing blending and a green colour.
void DrawOneFrame() {
    StartTestFrame();
    glBlendFunc(GL_ZERO, GL_ZERO);
    glColor3f(0, 1, 0);
    glDisable(GL_TEXTURE_2D);
    DrawScroller();
}

// Lit pixels (red channel) below and above screen row 200.
void CountLit(int* below, int* above) {
    static std::vector<uint8_t> frame(800 * 600 * 3);
    ReadTestFrame(frame.data());
    *below = *above = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const uint8_t* p = &frame[(y * 800 + x) * 3];
            if (p[0] > 0 || p[1] > 0 || p[2] > 0)
                (y < 200 ? *below : *above) += 1;
            if (p[0] > 0) {
                EXPECT_TRUE(p[1] == 0 && p[2] == 0) << "letters show the red slot-5 texture";
            }
        }
}

class ScrollerDrawTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenTestWindow());
        if (fontListBase == 0)
            BuildSceneFont();
        textureSlot[5] = MakeTestTexture(255, 0, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    static void TearDownTestSuite() {
        glDeleteTextures(1, &textureSlot[5]);
        textureSlot[5] = 0;
    }
};

TEST_F(ScrollerDrawTest, LettersAppearInTheLowerBandFromTheThirteenthFrame) {
    int below = 0, above = 0;
    RunFrames(12);
    DrawOneFrame();
    CountLit(&below, &above);
    EXPECT_EQ(below + above, 0) << "nothing before the first refill";

    RunFrames(13 * 100); // the message has come in from the right
    DrawOneFrame();
    CountLit(&below, &above);
    EXPECT_GT(below, 0);
    EXPECT_EQ(above, 0);
}

TEST_F(ScrollerDrawTest, LeavesTheFrameStateAsItFoundIt) {
    RunFrames(13 * 30);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLint depth = 0, listBase = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glListBase(3);
    DrawOneFrame();
    GLint after = 0, bound = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    glGetIntegerv(GL_LIST_BASE, &listBase);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLfloat colour[4], modelview[16], camera[16];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glLoadIdentity();
    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, camera);
    EXPECT_EQ(after, depth);
    EXPECT_EQ(listBase, 3);
    EXPECT_EQ((GLuint)bound, textureSlot[5]);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(colour[k], 1.0f);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(modelview[k], camera[k]);
    glListBase(0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

} // namespace
