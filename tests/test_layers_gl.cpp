// The generated pictures of the flakes and the snowflake in the layers that show them, each layer
// drawn alone on black with the frames of the film's first 450 frames (one whole turn of the
// snowflake): flakes that stay soft instead of sparkling into white squares, and a snowflake lit
// as one body that does not shimmer as it turns.
//
// Luma is BT.709's weighting of the read-back RGB, 0..255.
// - A bright compact blob: an 8-connected set of pixels of luma >= 200 whose bounding box is 3 to
//   7 pixels a side, its longer side at most 1.5 times the shorter, and which fills at least half
//   of that box: what a texel of a sprite shrunk far below its size becomes.
// - Saturated: luma >= 250.
// - The snowflake's outline in a frame: the pixels its mesh covers, drawn with a white picture.
// - Shimmer: over pairs of consecutive frames, the summed absolute change of luma at the pixels
//   inside both frames' outlines, over the summed mean luma of those pixels in the two frames.
// - Face-on: the turn at clock 0, the front facing the camera; lit means luma >= 60.
#include "assets/picture_loader.h"
#include "assets/textures.h"
#include "scene/clock.h"
#include "scene/particles.h"
#include "scene/particles_testing.h"
#include "scene/random.h"
#include "scene/snowflake.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const int width = 800, height = 600;
const int filmFrames = 450; // 7.5 seconds at 60 frames a second
const float clockStart = -65535.0f;

std::vector<uint8_t> frame(width* height * 3);

void Luma(std::vector<float>& luma) {
    ReadTestFrame(frame.data());
    luma.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < luma.size(); i++) {
        const uint8_t* p = &frame[i * 3];
        luma[i] = static_cast<float>(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
    }
}

// Bright compact blobs in one frame's luma.
int CountBlobs(const std::vector<float>& luma) {
    std::vector<uint8_t> seen(luma.size(), 0);
    std::vector<int> stack;
    int blobs = 0;
    for (int start = 0; start < width * height; start++) {
        if (seen[start] || luma[start] < 200.0f)
            continue;
        int left = width, right = -1, bottom = height, top = -1, area = 0;
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % width, y = i / width;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
            area++;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int n = ny * width + nx;
                    if (!seen[n] && luma[n] >= 200.0f) {
                        seen[n] = 1;
                        stack.push_back(n);
                    }
                }
        }
        const int w = right - left + 1, h = top - bottom + 1;
        const int shorter = std::min(w, h), longer = std::max(w, h);
        blobs += shorter >= 3 && longer <= 7 && 2 * longer <= 3 * shorter && 2 * area >= w * h;
    }
    return blobs;
}

TEST(Layers, FlakesAloneStaySoft) {
    ASSERT_TRUE(OpenTestWindow());
    for (int slot = firstFlakeSlot; slot <= lastFlakeSlot; slot++) {
        const std::string name = "data/" + std::to_string(slot) + ".jpg";
        ASSERT_EQ(LoadPictureTexture(name.c_str(), &textureSlot[slot]), 1) << name;
    }
    // The field laid out from the random source's start-up state, as loading does.
    SeedRandom(1);
    demoClock = clockStart;
    InitParticles();
    // Every third frame of the film is measured; the others only move the field on.
    const int step = 3;
    std::vector<float> luma;
    double blobs = 0.0, saturated = 0.0;
    int measured = 0, worstBlobs = 0;
    for (int n = 0; n < filmFrames; n++) {
        if (n % step == 0) {
            StartTestFrame();
            DrawParticles();
            Luma(luma);
            const int frameBlobs = CountBlobs(luma);
            blobs += frameBlobs;
            worstBlobs = std::max(worstBlobs, frameBlobs);
            saturated += std::count_if(luma.begin(), luma.end(), [](float v) { return v >= 250; });
            measured++;
        } else {
            for (Particle& flake : particles)
                flake.angle += 1.0f;
        }
        UpdateParticles();
        AdvanceDemoClock();
    }
    blobs /= measured;
    saturated /= measured;
    std::printf("flakes alone, %d frames: %.1f bright compact blobs a frame (at most %d), %.0f "
                "saturated pixels a frame\n",
                measured, blobs, worstBlobs, saturated);
    EXPECT_LE(blobs, 20.0) << "flakes sparkle into white squares";
    EXPECT_LE(saturated, 400.0) << "flakes burn out to white";

    for (int slot = firstFlakeSlot; slot <= lastFlakeSlot; slot++) {
        glDeleteTextures(1, &textureSlot[slot]);
        textureSlot[slot] = 0;
    }
    demoClock = clockStart;
}

// The snowflake's outline at the current clock, drawn with the white picture.
void SnowflakeOutline(GLuint white, std::vector<bool>& covered) {
    std::swap(white, textureSlot[6]);
    StartTestFrame();
    DrawSnowflake();
    std::swap(white, textureSlot[6]);
    ReadTestFrame(frame.data());
    covered.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < covered.size(); i++)
        covered[i] = frame[i * 3] > 0;
}

void SnowflakeLuma(std::vector<float>& luma) {
    StartTestFrame();
    DrawSnowflake();
    Luma(luma);
}

TEST(Layers, SnowflakeAloneIsLitAsOneBodyAndDoesNotShimmer) {
    ASSERT_TRUE(OpenTestWindow());
    ASSERT_EQ(LoadPictureTexture("data/6.jpg", &textureSlot[6]), 1);
    GLuint white = MakeTestTexture(255, 255, 255);
    BuildSnowflakeList();

    // Face on.
    demoClock = 0.0f;
    std::vector<bool> covered;
    std::vector<float> now, next;
    SnowflakeOutline(white, covered);
    SnowflakeLuma(now);
    double sum = 0.0;
    long inside = 0, lit = 0;
    for (size_t i = 0; i < now.size(); i++)
        if (covered[i]) {
            sum += now[i];
            inside++;
            lit += now[i] >= 60.0f;
        }
    ASSERT_GT(inside, 50000);
    const double faceBrightness = sum / inside, faceLit = static_cast<double>(lit) / inside;
    std::printf("snowflake face on: %ld pixels, mean luma %.1f, %.1f %% lit\n", inside,
                faceBrightness, 100.0 * faceLit);
    EXPECT_GE(faceBrightness, 90.0) << "a dim snowflake";
    EXPECT_GE(faceLit, 0.7) << "half the body never lights";

    // Over the turn: 30 pairs of consecutive frames, one every 15 frames of the film.
    demoClock = clockStart;
    std::vector<bool> coveredNext;
    double change = 0.0, brightness = 0.0;
    int pairs = 0;
    for (int n = 0; n + 1 < filmFrames; n++) {
        if (n % 15 == 0) {
            SnowflakeOutline(white, covered);
            SnowflakeLuma(now);
            const float clock = demoClock;
            AdvanceDemoClock();
            SnowflakeOutline(white, coveredNext);
            SnowflakeLuma(next);
            demoClock = clock;
            for (size_t i = 0; i < now.size(); i++)
                if (covered[i] && coveredNext[i]) {
                    change += std::fabs(next[i] - now[i]);
                    brightness += 0.5 * (now[i] + next[i]);
                }
            pairs++;
        }
        AdvanceDemoClock();
    }
    ASSERT_GT(brightness, 0.0);
    const double shimmer = change / brightness;
    std::printf("snowflake over the turn, %d pairs of frames: shimmer %.3f\n", pairs, shimmer);
    EXPECT_LE(shimmer, 0.32) << "the facets flash on and off as the snowflake turns";

    FreeSnowflakeList();
    glDeleteTextures(1, &textureSlot[6]);
    glDeleteTextures(1, &white);
    textureSlot[6] = 0;
    demoClock = clockStart;
}

} // namespace
