// The generated pictures in the scene they are made for, drawn for real: the backdrop is dark
// where the letters run, and the letters, sphere-mapped with their environment picture, stand
// out from what lies behind them.
#include "assets/picture_loader.h"
#include "assets/textures.h"
#include "scene/backdrop.h"
#include "scene/outline_font.h"
#include "scene/scroller.h"
#include "scene/scroller_testing.h"
#include "scene/snowflake.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

const int width = 800, height = 600;
const int wavePeriodFrames = 388; // the slow phase's period: pi / 0.0081 frames

std::vector<uint8_t> frame(width* height * 3);

// Luminance (BT.709 weights) of pixel i of the frame read back last, 0..255.
double Luminance(int i) {
    const uint8_t* p = &frame[static_cast<size_t>(i) * 3];
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// The row from a refill that puts text index start into cell 0, moved on by frames frames.
void PlaceRow(int start, int frames) {
    scrollerState.wavePhaseFast = scrollerState.wavePhaseSlow = 0.0f;
    ResetScrollerRow();
    scrollerState.scrollStart = start;
    scrollerState.scrollCountdown = 0;
    for (int n = 0; n <= frames; n++)
        AdvanceScroller();
}

struct LegibilityTest : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenTestWindow());
        for (int slot : {1, 5, 6}) {
            std::string name = "data/" + std::to_string(slot) + ".jpg";
            ASSERT_EQ(LoadPictureTexture(name.c_str(), &textureSlot[slot]), 1) << name;
        }
        white = MakeTestTexture(255, 255, 255);
        BuildSceneFont();
        BuildSnowflakeList();
        // Every pixel a letter covers over a full period of the wave, drawn white without
        // clearing in between, marks the band.
        StartTestFrame();
        std::swap(white, textureSlot[5]);
        PlaceRow(400, 0);
        for (int n = 0; n < wavePeriodFrames; n++) {
            AdvanceScroller();
            DrawScroller();
        }
        std::swap(white, textureSlot[5]);
        ReadTestFrame(frame.data());
        bandBottom = height;
        bandTop = -1;
        for (int i = 0; i < width * height; i++)
            if (frame[i * 3] > 0) {
                bandBottom = std::min(bandBottom, i / width);
                bandTop = std::max(bandTop, i / width);
            }
    }
    static void TearDownTestSuite() {
        FreeSnowflakeList();
        FreeSceneFont();
        for (int slot : {1, 5, 6}) {
            glDeleteTextures(1, &textureSlot[slot]);
            textureSlot[slot] = 0;
        }
        glDeleteTextures(1, &white);
    }
    static GLuint white;
    static int bandBottom, bandTop; // screen rows from the bottom, inclusive
};

GLuint LegibilityTest::white;
int LegibilityTest::bandBottom, LegibilityTest::bandTop;

TEST_F(LegibilityTest, BackdropIsDarkWhereTheLettersRun) {
    ASSERT_LT(bandBottom, bandTop);
    EXPECT_LT(bandTop, height / 2) << "the letters run in the lower part of the view";
    StartTestFrame();
    DrawBackdrop();
    ReadTestFrame(frame.data());
    double band = 0.0, rest = 0.0;
    for (int i = 0; i < width * height; i++) {
        const int row = i / width;
        (row >= bandBottom && row <= bandTop ? band : rest) += Luminance(i);
    }
    const int bandRows = bandTop - bandBottom + 1;
    band /= static_cast<double>(bandRows) * width;
    rest /= static_cast<double>(height - bandRows) * width;
    std::printf("letters' band: screen rows %d to %d from the bottom; backdrop's mean luminance "
                "%.1f there, %.1f elsewhere\n",
                bandBottom, bandTop, band, rest);
    EXPECT_LE(band, 24.0) << "pale snow or ice where the letters run";
}

// The same frame with and without the letters, from the same state: where the letters cover the
// view they must be much lighter than the backdrop and the snowflake they hide.
TEST_F(LegibilityTest, LettersStandOutFromTheSceneBehindThem) {
    PlaceRow(600, 5); // the row full of the message
    StartTestFrame();
    std::swap(white, textureSlot[5]);
    DrawScroller();
    std::swap(white, textureSlot[5]);
    ReadTestFrame(frame.data());
    std::vector<bool> covered(width * height);
    for (int i = 0; i < width * height; i++)
        covered[i] = frame[i * 3] > 0;

    std::vector<double> without(width * height);
    StartTestFrame();
    DrawBackdrop();
    DrawSnowflake();
    ReadTestFrame(frame.data());
    for (int i = 0; i < width * height; i++)
        without[i] = Luminance(i);
    StartTestFrame();
    DrawBackdrop();
    DrawSnowflake();
    DrawScroller();
    ReadTestFrame(frame.data());
    double difference = 0.0, letters = 0.0;
    long count = 0;
    for (int i = 0; i < width * height; i++)
        if (covered[i]) {
            difference += Luminance(i) - without[i];
            letters += Luminance(i);
            count++;
        }
    ASSERT_GT(count, 1000);
    std::printf("letters cover %ld pixels: mean luminance %.1f, %.1f above the scene behind them\n",
                count, letters / count, difference / count);
    EXPECT_GE(difference / count, 100.0) << "grey letters that melt into the scene";
}

// A sphere map that marks what the letters reflect: red where the fronts look (the inner disc),
// green where the walls look (the outer ring), blue between.
GLuint MakeFacingTexture() {
    static uint8_t texels[64][64][3];
    for (int t = 0; t < 64; t++)
        for (int s = 0; s < 64; s++) {
            const double ds = (s + 0.5) / 32.0 - 1.0, dt = (t + 0.5) / 32.0 - 1.0;
            const double radius = std::sqrt(ds * ds + dt * dt);
            texels[t][s][0] = radius < 0.6 ? 255 : 0;
            texels[t][s][1] = radius > 0.8 ? 255 : 0;
            texels[t][s][2] = radius >= 0.6 && radius <= 0.8 ? 255 : 0;
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return name;
}

// Polished letters: their fronts, facing the viewer, are much lighter than their walls, and the
// walls are lit enough to show the letters' depth.
TEST_F(LegibilityTest, FrontsAreLighterThanTheWalls) {
    PlaceRow(600, 5);
    GLuint facing = MakeFacingTexture();
    std::swap(facing, textureSlot[5]);
    StartTestFrame();
    DrawScroller();
    std::swap(facing, textureSlot[5]);
    glDeleteTextures(1, &facing);
    ReadTestFrame(frame.data());
    std::vector<int> part(width * height, 0); // 1 front, 2 wall
    for (int i = 0; i < width * height; i++) {
        const uint8_t* p = &frame[static_cast<size_t>(i) * 3];
        part[i] = p[0] > 128 ? 1 : (p[1] > 128 ? 2 : 0);
    }
    StartTestFrame();
    DrawScroller();
    ReadTestFrame(frame.data());
    double sum[3] = {0, 0, 0};
    long count[3] = {0, 0, 0};
    for (int i = 0; i < width * height; i++) {
        sum[part[i]] += Luminance(i);
        count[part[i]]++;
    }
    ASSERT_GT(count[1], 1000);
    ASSERT_GT(count[2], 100);
    const double fronts = sum[1] / count[1], walls = sum[2] / count[2];
    std::printf("fronts: %ld pixels of mean luminance %.1f; walls: %ld pixels of %.1f\n", count[1],
                fronts, count[2], walls);
    EXPECT_GE(fronts - walls, 40.0);
    EXPECT_GE(walls, 70.0) << "the walls vanish into the dark water: flat letters";
}

} // namespace
