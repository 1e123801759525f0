// The snowflake's display list drawn for real: edge-on at the clock's start, then turning open.
#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/snowflake.h"
#include "scene/snowflake_testing.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// What the flake covered in one frame drawn on black.
struct Coverage {
    int top, bottom, left, right; // bounds of the lit rows and columns, -1 when nothing is lit
    int centreLit;                // lit pixels in the 200 x 200 square around the centre
};

Coverage DrawAndMeasure() {
    StartTestFrame();
    DrawSnowflake();
    std::vector<uint8_t> frame(800 * 600 * 3);
    ReadTestFrame(frame.data());
    Coverage c = {-1, -1, -1, -1, 0};
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const uint8_t* p = &frame[(y * 800 + x) * 3];
            if (p[0] + p[1] + p[2] == 0)
                continue;
            c.top = c.top < 0 ? y : std::max(c.top, y);
            c.bottom = c.bottom < 0 ? y : std::min(c.bottom, y);
            c.left = c.left < 0 ? x : std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.centreLit += std::abs(x - 400) < 100 && std::abs(y - 300) < 100;
        }
    }
    return c;
}

TEST(Snowflake, EdgeOnAtTheStartThenTurnsItsFaceTowardsTheCamera) {
    ASSERT_TRUE(OpenTestWindow());
    textureSlot[6] = MakeTestTexture(90, 150, 230);
    BuildSnowflakeList();
    ASSERT_NE(snowflakeList, 0u);

    // 240 degrees about (1, 1, 1) lays the flake into the xz-plane: a thin line across the middle.
    demoClock = -65535.0f;
    Coverage start = DrawAndMeasure();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    ASSERT_GE(start.top, 0);
    EXPECT_LE(start.top, 300 + 15);
    EXPECT_GE(start.bottom, 300 - 15);
    EXPECT_LE(std::abs((start.top + start.bottom) - 599), 3);
    EXPECT_GT(start.right - start.left, 300);
    EXPECT_LE(std::abs((start.left + start.right) - 799), 40);
    uint8_t centre[3];
    ReadTestPixel(400, 300, centre);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);

    // The list keeps drawing the same geometry; a few dozen frames on the flake shows its face.
    for (int frame = 0; frame < 60; ++frame)
        AdvanceDemoClock();
    Coverage later = DrawAndMeasure();
    EXPECT_GT(later.top - later.bottom, 250);
    EXPECT_GT(later.centreLit, 200 * 200 / 2);

    FreeSnowflakeList();
    EXPECT_FALSE(glIsList(snowflakeList));
    glDeleteTextures(1, &textureSlot[6]);
    textureSlot[6] = 0;
    demoClock = -65535.0f;
}

} // namespace
