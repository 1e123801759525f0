// The whole scene for real: the loading sequence with the generated data, then frames, checking
// the state every element relies on and what ends up on screen.
#include "app/loading.h"
#include "assets/music.h"
#include "assets/textures.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The state between the elements of a frame, and at the start of every frame.
void ExpectFrameState(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (GLfloat channel : colour)
        EXPECT_EQ(channel, 1.0f);
    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(depth, 1); // every push was popped
    GLint hint = 0;
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    EXPECT_EQ(hint, GL_NICEST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Demo, LoadsEverythingThenKeepsTheFrameStateFrameAfterFrame) {
    ASSERT_TRUE(OpenTestWindow());
    ASSERT_TRUE(InitDemo());
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_TRUE(glIsTexture(textureSlot[slot])) << "slot " << slot;
    EXPECT_TRUE(soundStarted);
    ExpectFrameState("after loading");
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);

    // The first frame already shows the backdrop over the whole view: nothing is left black.
    std::vector<uint8_t> frame(800 * 600 * 3);
    for (int n = 1; n <= 40; ++n) {
        RenderFrame();
        ExpectFrameState("after a frame");
        if (n == 1 || n == 40) {
            ReadTestFrame(frame.data());
            size_t black = 0;
            for (size_t i = 0; i < frame.size(); i += 3)
                black += frame[i] + frame[i + 1] + frame[i + 2] == 0;
            EXPECT_LT(black, frame.size() / 3 / 100) << "frame " << n;
        }
        glFinish();
    }
    CloseSound();
}

} // namespace
