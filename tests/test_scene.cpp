// The flake field's layout, fall, wrap and sway, the logo's jitter and the demo clock, without
// drawing anything to see.
#include "scene/clock.h"
#include "scene/particles.h"
#include "scene/particles_testing.h"
#include "scene/random.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Particles, LayoutComesFromTheStartUpStateAndOneUpdate) {
    SeedRandom(1); // the state the program starts in
    // The clock must be set before InitParticles, whose closing update pass already uses it for
    // the sway: flake 1 gets 45 sin(-6.5535), about -12.0166.
    demoClock = -65535.0f;
    InitParticles();
    struct Expected {
        int index;
        float x, y0, z; // y0: the drawn y, before the update's fall
        int slot, spinMode;
        float angle;
    };
    // x after the update pass: 45 sin(i * clock * 0.0001); y fell one step.
    const Expected expected[] = {{0, 0.0f, 2.0f, -140.0f, 3, 1, 315.0f},
                                 {1, -12.016562f, -32.0f, -104.0f, 3, 0, 331.0f}};
    for (const Expected& e : expected) {
        const Particle& flake = particles[e.index];
        EXPECT_NEAR(flake.x, e.x, 1e-5) << e.index;
        EXPECT_EQ(flake.y, e.y0 + -0.1f);
        EXPECT_EQ(flake.z, e.z);
        EXPECT_EQ(flake.slot, e.slot);
        EXPECT_EQ(flake.spinMode, e.spinMode);
        EXPECT_EQ(flake.angle, e.angle);
    }
    for (const Particle& flake : particles) {
        EXPECT_GE(flake.slot, 2);
        EXPECT_LE(flake.slot, 4);
        EXPECT_GE(flake.z, -150.0f);
        EXPECT_LE(flake.z, -31.0f);
    }
    // The field took exactly 3072 numbers: the next one is the 3073rd from the start.
    SeedRandom(1);
    for (int i = 0; i < 3072; ++i)
        NextRandom();
    // Replaying the seed gives the number that follows 3072 draws. InitParticles must leave the
    // generator at the same place, so a draw added to or dropped from the layout shows here.
    const int expectedNext = NextRandom();
    SeedRandom(1);
    InitParticles();
    EXPECT_EQ(NextRandom(), expectedNext);
}

TEST(Particles, FallWrapsToExactlySixtyWithoutCarryingTheOvershoot) {
    SeedRandom(1);
    InitParticles();
    // Set after InitParticles, whose own update would otherwise already have lowered it one step.
    particles[5].y = 60.0f;
    int updates = 0;
    float lastStepped = 0.0f;
    // The body has to run before the test, because y starts at the very value that ends the loop.
    // The cap of 5000 stops it if a wrap never lands on exactly 60.
    do {
        // Worked out before the update, since a wrap replaces the stepped value with 60.
        lastStepped = particles[5].y + -0.1f;
        UpdateParticles();
        ++updates;
    } while (particles[5].y != 60.0f && updates < 5000);
    // 120 / 0.1 would be 1200 steps, but rounding leaves the 1200th just above -60, near -59.9993;
    // the next one passes it and wraps.
    EXPECT_EQ(updates, 1201);
    EXPECT_NEAR(lastStepped, -60.0993f, 1e-3);

    // A stepped value of exactly -60 wraps as well.
    float y = -59.9f;
    // Walks down one float at a time until the rounded sum reaches -60; the assertion below
    // confirms that it hit it exactly.
    while (y + -0.1f > -60.0f)
        y = std::nextafter(y, -61.0f);
    ASSERT_EQ(y + -0.1f, -60.0f);
    particles[5].y = y;
    UpdateParticles();
    EXPECT_EQ(particles[5].y, 60.0f);
}

TEST(Particles, SwayFollowsTheClockAndFlakeZeroStaysCentred) {
    SeedRandom(1);
    InitParticles();
    for (float clock : {-65535.0f, -1234.5f, 0.0f, 777.25f, 2097152.0f}) {
        demoClock = clock;
        UpdateParticles();
        EXPECT_EQ(particles[0].x, 0.0f);
        for (int i : {1, 100, 511}) {
            // The comparison is exact, so the product and sine stay in double and are narrowed to
            // float once, at the end.
            const float expected = static_cast<float>(
                45.0 * std::sin(static_cast<double>(i) * static_cast<double>(clock) * 0.0001));
            EXPECT_EQ(particles[i].x, expected) << i << " at " << clock;
            EXPECT_LE(std::fabs(particles[i].x), 45.0f);
        }
    }
    demoClock = -65535.0f;
}

TEST(Particles, AngleGrowsByOnePerFrameAndIsNeverWrapped) {
    SeedRandom(1);
    InitParticles();
    particles[7].angle = 359.0f;
    for (int frame = 0; frame < 3; ++frame)
        TurnParticles();
    EXPECT_EQ(particles[7].angle, 362.0f);
    // Flake 0 is laid out at 315 under this seed, so three turns give 318.
    EXPECT_EQ(particles[0].angle, 318.0f);
}

} // namespace

#include "scene/logo.h"
#include "scene/logo_testing.h"

namespace {

TEST(LogoJitter, RestsTwoFramesThenTakesTwoNumbersEveryThirdFrame) {
    SeedRandom(4242);
    int draws[12];
    for (int& value : draws)
        value = NextRandom() % 20;
    // Seeding again makes the overlay draw the numbers just recorded.
    SeedRandom(4242);
    for (int frame = 1; frame <= 12; ++frame) {
        StepLogoOverlay();
        // Frame 7 gives 7 / 3 = 2 pairs, so the offsets are draws[2] and draws[3], x drawn before
        // y, and they hold until frame 9.
        const int pairs = frame / 3; // new offsets on frames 3, 6, 9, 12
        const int expectedX = pairs == 0 ? 0 : draws[2 * (pairs - 1)];
        const int expectedY = pairs == 0 ? 0 : draws[2 * (pairs - 1) + 1];
        EXPECT_EQ(logoState.logoJitterX, expectedX) << "frame " << frame;
        EXPECT_EQ(logoState.logoJitterY, expectedY) << "frame " << frame;
    }
    for (int frame = 0; frame < 3000; ++frame) {
        StepLogoOverlay();
        ASSERT_GE(logoState.logoJitterX, 0);
        ASSERT_LT(logoState.logoJitterX, 20);
        ASSERT_GE(logoState.logoJitterY, 0);
        ASSERT_LT(logoState.logoJitterY, 20);
    }
}

TEST(DemoClock, StepDependsOnMagnitudeAndStopsAt2To21) {
    struct Case {
        float from;
        float step;
    };
    // Each step is 0.1 rounded to the spacing of floats at that size. Near 65535 the spacing is
    // 1/256, so 25.6 units round to 26, or 0.1015625; at 2097152 it is 0.25, so 0.1 rounds away to
    // nothing.
    const Case cases[] = {
        {-65535.0f, 0.1015625f}, {-32768.5f, 0.1015625f}, {-20000.0f, 0.099609375f},
        {131072.0f, 0.09375f},   {524288.0f, 0.125f},     {2097152.0f, 0.0f},
    };
    // The clock is a global shared with the other tests, so it is put back at the end.
    const float saved = demoClock;
    for (const Case& c : cases) {
        demoClock = c.from;
        AdvanceDemoClock();
        EXPECT_EQ(demoClock - c.from, c.step) << "from " << c.from;
    }
    demoClock = -65535.0f;
    AdvanceDemoClock();
    EXPECT_EQ(demoClock, -65534.8984375f);
    demoClock = saved;
}

} // namespace
