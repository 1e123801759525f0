// Projection, backdrop and logo overlay, rendered for real and read back.
#include "app/view.h"
#include "assets/textures.h"
#include "platform/sys.h"
#include "scene/backdrop.h"
#include "scene/logo.h"
#include "scene/logo_testing.h"
#include "scene/particles.h"
#include "scene/particles_testing.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// However fast the queue is polled, the frame timer ticks at most once per 10 ms (a busy machine
// only makes it tick less often). Each message taken is dispatched, as the demo's loop does: a
// window system may leave a message queued until it has been handled (Win32's paint request).
TEST(FrameTimer, TicksNoMoreOftenThanEveryTenMilliseconds) {
    ASSERT_TRUE(OpenTestWindow());
    SysSetTimer();
    SysMessage message;
    while (SysPeekMessage(&message))
        SysDispatchMessage(&message);
    const auto start = std::chrono::steady_clock::now();
    long elapsedMs = 0;
    int ticks = 0;
    while (elapsedMs < 1000) {
        if (SysPeekMessage(&message)) {
            if (message.kind == SYS_MSG_TIMER)
                ++ticks;
            SysDispatchMessage(&message);
        }
        elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    }
    EXPECT_GT(ticks, 0);
    EXPECT_LE(ticks, elapsedMs / 10 + 2);
}

TEST(Projection, PerspectiveWithNearZeroAndHeightZeroAsOne) {
    ASSERT_TRUE(OpenTestWindow());
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    struct Case {
        int width, height;
        double aspect;
        int viewportHeight;
    };
    const Case cases[] = {
        {800, 600, 800.0 / 600.0, 600}, {800, 0, 800.0, 1}, {640, 480, 4.0 / 3.0, 480}};
    for (const Case& c : cases) {
        ResizeScene(c.width, c.height);
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(m[0], f / c.aspect, 1e-5) << c.width << "x" << c.height;
        EXPECT_NEAR(m[5], f, 1e-5);
        // Near 0: z' = -z and w' = -z, so every visible point lands on the far depth.
        EXPECT_NEAR(m[10], -1.0, 1e-9);
        EXPECT_NEAR(m[11], -1.0, 1e-9);
        EXPECT_NEAR(m[14], 0.0, 1e-9);
        EXPECT_NEAR(m[15], 0.0, 1e-9);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.viewportHeight);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLdouble modelview[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0 : 0.0);
    }
    ResizeScene(800, 600);
}

TEST(Backdrop, CoversTheWholeViewWithBlendingBackOn) {
    ASSERT_TRUE(OpenTestWindow());
    textureSlot[1] = MakeTestTexture(200, 60, 30);
    StartTestFrame();
    DrawBackdrop();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    std::vector<uint8_t> frame(800 * 600 * 3);
    ReadTestFrame(frame.data());
    size_t uncovered = 0;
    for (size_t i = 0; i < frame.size(); i += 3)
        if (std::abs(frame[i] - 200) > 2 || std::abs(frame[i + 1] - 60) > 2 ||
            std::abs(frame[i + 2] - 30) > 2)
            ++uncovered;
    EXPECT_EQ(uncovered, 0u);
    glDeleteTextures(1, &textureSlot[1]);
    textureSlot[1] = 0;
}

TEST(LogoOverlay, MaskMultipliesColourAddsAndStateComesBack) {
    ASSERT_TRUE(OpenTestWindow());
    struct Case {
        uint8_t mask, colour;
        uint8_t expectedRed; // under the logo, over a scene of (200, 60, 30)
    };
    const Case cases[] = {{0, 0, 0}, {255, 0, 200}, {128, 0, 100}, {0, 90, 90}};
    textureSlot[1] = MakeTestTexture(200, 60, 30);
    for (const Case& c : cases) {
        textureSlot[8] = MakeTestTexture(c.mask, c.mask, c.mask);
        textureSlot[7] = MakeTestTexture(c.colour, c.colour, c.colour);
        logoState = logoStateAtStart; // at rest: centred at (-2.2, -1.7), pixel (81, 54)
        StartTestFrame();
        DrawBackdrop();
        glEnable(GL_DEPTH_TEST); // the overlay must switch it off itself
        DrawLogoOverlay();
        uint8_t under[3], outside[3];
        ReadTestPixel(81, 54, under);
        ReadTestPixel(400, 300, outside);
        EXPECT_NEAR(under[0], c.expectedRed, 3) << int(c.mask) << "/" << int(c.colour);
        EXPECT_NEAR(outside[0], 200, 2);
        EXPECT_NEAR(outside[1], 60, 2);
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        glDeleteTextures(1, &textureSlot[8]);
        glDeleteTextures(1, &textureSlot[7]);
    }
    // The quad spans about 136 x 116 pixels and its lower edge is cut by the view's bottom.
    textureSlot[8] = MakeTestTexture(0, 0, 0);
    textureSlot[7] = MakeTestTexture(0, 0, 0);
    logoState.logoJitterCountdown = 2;
    StartTestFrame();
    DrawBackdrop();
    DrawLogoOverlay();
    std::vector<uint8_t> frame(800 * 600 * 3);
    ReadTestFrame(frame.data());
    int left = 800, right = -1, top = -1, bottom = 600;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (frame[(static_cast<size_t>(y) * 800 + x) * 3] < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
    EXPECT_NEAR(right - left + 1, 136, 2);
    EXPECT_EQ(bottom, 0);
    EXPECT_NEAR(top, 111, 2);
    EXPECT_NEAR((left + right) / 2.0, 81, 2);
    for (GLuint* slot : {&textureSlot[1], &textureSlot[7], &textureSlot[8]}) {
        glDeleteTextures(1, slot);
        *slot = 0;
    }
}

// The flakes go texture by texture; as they only add light, the picture must be the one of
// drawing them flake by flake in their own order; drawing leaves their angles as they were.
TEST(Particles, TextureByTextureGivesThePictureOfArrayOrder) {
    ASSERT_TRUE(OpenTestWindow());
    const uint8_t colours[3][3] = {{150, 40, 20}, {30, 140, 40}, {40, 30, 160}};
    for (int slot = firstFlakeSlot; slot <= lastFlakeSlot; ++slot) {
        const uint8_t* c = colours[slot - firstFlakeSlot];
        textureSlot[slot] = MakeTestTexture(c[0], c[1], c[2]);
    }
    InitParticles();
    std::vector<Particle> before(particles, particles + particleCount);

    StartTestFrame(); // additive blending, no depth test, as in a frame
    DrawParticles();
    std::vector<uint8_t> demo(800 * 600 * 3);
    ReadTestFrame(demo.data());
    for (int i = 0; i < particleCount; ++i)
        EXPECT_EQ(particles[i].angle, before[i].angle) << "flake " << i;

    StartTestFrame();
    for (const Particle& flake : before) {
        glBindTexture(GL_TEXTURE_2D, textureSlot[flake.slot]);
        glPushMatrix();
        glTranslatef(flake.x, flake.y, flake.z);
        if (flake.spinMode == 1) {
            glRotatef(flake.angle, 0.0f, 1.0f, 0.0f);
            glRotatef(flake.angle, 1.0f, 0.0f, 0.0f);
        } else {
            glRotatef(flake.angle, 0.0f, 0.0f, 1.0f);
        }
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-1.0f, 1.0f, 0.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-1.0f, -1.0f, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(1.0f, -1.0f, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(1.0f, 1.0f, 0.0f);
        glEnd();
        glPopMatrix();
    }
    std::vector<uint8_t> inOrder(800 * 600 * 3);
    ReadTestFrame(inOrder.data());

    long lit = 0, overlapped = 0;
    for (size_t i = 0; i < demo.size(); i += 3) {
        const int sum = demo[i] + demo[i + 1] + demo[i + 2];
        lit += sum > 0;
        overlapped += demo[i] > 150 || demo[i + 1] > 140 || demo[i + 2] > 160;
    }
    EXPECT_GT(lit, 1000);     // flakes are on screen
    EXPECT_GT(overlapped, 0); // and some add up over each other
    EXPECT_TRUE(demo == inOrder);
    for (int slot = firstFlakeSlot; slot <= lastFlakeSlot; ++slot) {
        glDeleteTextures(1, &textureSlot[slot]);
        textureSlot[slot] = 0;
    }
}

} // namespace
