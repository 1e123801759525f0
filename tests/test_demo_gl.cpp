// The whole scene for real: the loading sequence with the generated data, then frames, checking
// the state every element relies on and what ends up on screen.
#include "app/loading.h"
#include "app/loading_testing.h"
#include "assets/music.h"
#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/frame.h"
#include "scene/logo_testing.h"
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"
#include "scene/random.h"
#include "scene/scroller_testing.h"
#include "scene/snowflake_testing.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <cctype>
#include <gtest/gtest.h>
#include <iterator>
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

// Unloading gives back everything the load made in the GL, also what the close request released
// already, and a second unload touches nothing made since.
TEST(Demo, UnloadReleasesWhatTheLoadMadeOnce) {
    ASSERT_TRUE(OpenTestWindow());
    LoadDemoScene();
    GLuint textures[9];
    for (int slot = 1; slot <= 8; ++slot) {
        textures[slot] = textureSlot[slot];
        ASSERT_TRUE(glIsTexture(textures[slot])) << "slot " << slot;
    }
    const GLuint fontBase = fontListBase, flake = snowflakeList;
    ASSERT_TRUE(glIsList(fontBase + 'A'));
    ASSERT_TRUE(glIsList(flake));
    FreeSceneFont(); // as the close request does
    UnloadDemoScene();
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_EQ(textureSlot[slot], 0u) << "slot " << slot;
        EXPECT_FALSE(glIsTexture(textures[slot])) << "slot " << slot;
    }
    EXPECT_FALSE(glIsList(fontBase + 'A'));
    EXPECT_FALSE(glIsList(flake));

    const GLuint since = glGenLists(300); // takes the names given back
    for (GLuint i = 0; i < 300; ++i) {
        glNewList(since + i, GL_COMPILE);
        glEndList();
    }
    UnloadDemoScene();
    for (GLuint i = 0; i < 300; ++i)
        EXPECT_TRUE(glIsList(since + i)) << "list " << since + i << " made after the unload";
    glDeleteLists(since, 300);
}

// A load from the state the program starts in, the logo's jitter then from a fixed seed instead
// of the calendar's.
void LoadFixedScene(bool prepared = false) {
    demoClock = -65535.0f;
    SeedRandom(1);
    logoState = logoStateAtStart;
    scrollerState = scrollerStateAtStart;
    if (prepared)
        PrepareDemoScene();
    LoadDemoScene();
    SeedRandom(20261231);
}

// The first frames after a load, and one once the first letters are up.
std::vector<uint8_t> LoadAndDrawFrames(bool prepared) {
    LoadFixedScene(prepared);
    std::vector<uint8_t> frames;
    std::vector<uint8_t> frame(800 * 600 * 3);
    for (int n = 0; n < 40; ++n) {
        RenderFrame();
        if (n >= 3 && n < 39)
            continue;
        ReadTestFrame(frame.data());
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    UnloadDemoScene();
    return frames;
}

// What the loading prepares on its own thread while the question waits draws the very same
// frames as a load that does everything on the window's thread.
TEST(Demo, PreparedLoadDrawsTheSameFramesAsThePlainOne) {
    ASSERT_TRUE(OpenTestWindow());
    const std::vector<uint8_t> plain = LoadAndDrawFrames(false);
    const std::vector<uint8_t> prepared = LoadAndDrawFrames(true);
    ASSERT_EQ(plain.size(), prepared.size());
    size_t differing = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        differing += plain[i] != prepared[i];
    EXPECT_EQ(differing, 0u) << "of " << plain.size() << " channel values";
}

// Frames only stepped, never drawn, move the scene on as drawn ones do: each frame drawn after a
// run of stepped ones is, byte for byte, the frame of the same number when every frame is drawn.
// The row starts in the message itself, so that letters are up from its first refill (frame 12).
TEST(Demo, FramesSteppedWithoutDrawingLeadToTheFramesOfDrawingEveryOne) {
    ASSERT_TRUE(OpenTestWindow());
    struct Shown {
        int frame;
        const char* after; // what was only stepped before it
    };
    const Shown shown[] = {
        {1, "the first frame"},   {3, "the logo's first new offsets"},
        {4, "nothing"},           {13, "the first refill"},
        {15, "one frame"},        {27, "the second refill"},
        {70, "forty-two frames"},
    };
    const int messageStart = 94; // the first character after the lead-in
    const int last = shown[std::size(shown) - 1].frame;
    std::vector<std::vector<uint8_t>> everyFrame;
    std::vector<uint8_t> frame(800 * 600 * 3);
    LoadFixedScene();
    scrollerState.scrollStart = messageStart;
    for (int n = 0, next = 0; n <= last; ++n) {
        RenderFrame();
        if (n == shown[next].frame) {
            ReadTestFrame(frame.data());
            everyFrame.push_back(frame);
            ++next;
        }
    }
    bool lettersUp = false;
    for (const ScrollerCell& cell : scrollerState.scrollerCells)
        lettersUp = lettersUp || std::isalpha(static_cast<unsigned char>(cell.text[0]));
    EXPECT_TRUE(lettersUp);
    UnloadDemoScene();

    LoadFixedScene();
    scrollerState.scrollStart = messageStart;
    for (int n = 0, next = 0; n <= last; ++n) {
        if (n != shown[next].frame) {
            StepFrame();
            continue;
        }
        RenderFrame();
        ReadTestFrame(frame.data());
        size_t differing = 0;
        for (size_t i = 0; i < frame.size(); ++i)
            differing += frame[i] != everyFrame[next][i];
        EXPECT_EQ(differing, 0u) << "frame " << n << " after " << shown[next].after;
        if (next > 0) {
            EXPECT_NE(everyFrame[next], everyFrame[next - 1]) << "frame " << n << " moved on";
        }
        ++next;
    }
    ExpectFrameState("after stepped frames");
    UnloadDemoScene();
}

} // namespace
