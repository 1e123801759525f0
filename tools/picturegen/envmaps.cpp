// Environment painters. Each pixel is a point of the mirror ball; its reflected direction picks
// the colour of a world function, so the letters and the snowflake reflect a coherent world.
#include "tools/picturegen/envmaps.h"

#include <cmath>

static const int subSamples = 3;

// World colour in the eye-space direction (x right, y up, z towards the viewer).
typedef Colour (*WorldShader)(float x, float y, float z);

static float Lobe(float x, float y, float z, float lx, float ly, float lz, float sharpness) {
    float n = std::sqrt(lx * lx + ly * ly + lz * lz);
    float d = (x * lx + y * ly + z * lz) / n;
    return std::exp((d - 1.0f) * sharpness);
}

static void PaintSphereMap(Canvas& canvas, WorldShader world) {
    for (int py = 0; py < canvas.height; ++py) {
        for (int px = 0; px < canvas.width; ++px) {
            Colour sum = {0, 0, 0};
            for (int sy = 0; sy < subSamples; ++sy) {
                for (int sx = 0; sx < subSamples; ++sx) {
                    // Texture t runs upwards while picture rows run downwards.
                    float nx = 2.0f * (px + (sx + 0.5f) / subSamples) / canvas.width - 1.0f;
                    float ny = 1.0f - 2.0f * (py + (sy + 0.5f) / subSamples) / canvas.height;
                    float d2 = nx * nx + ny * ny;
                    if (d2 > 0.998f) {
                        // Outside the ball: continue the rim so filtering never meets black.
                        float s = std::sqrt(0.998f / d2);
                        nx *= s;
                        ny *= s;
                        d2 = 0.998f;
                    }
                    float nz = std::sqrt(1.0f - d2);
                    Colour c = world(2.0f * nz * nx, 2.0f * nz * ny, 2.0f * nz * nz - 1.0f);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            AddPixel(canvas, px, py, sum, 1.0f / (subSamples * subSamples));
        }
    }
}

// Polished ice for the letters. Their fronts face the viewer and lie below the eye, so they all
// reflect a narrow band of directions just below the horizon behind the viewer: there the world
// is cold ice-blue light above a thin bright glint line and warm gold below it, and as the wave
// lifts and lowers the letters their fronts pass from one to the other. Their walls face sideways
// and reflect the world ahead, a mid-blue dusk, lit enough to show the letters' depth.
static Colour ChromeWorld(float x, float y, float z) {
    float front = SmoothStep(-0.3f, 0.6f, z);
    // The letters lie below the eye: their fronts reflect directions around y = -0.25, half of
    // them above it and half below as the wave carries them (from -0.33 to -0.18).
    float height = y + 0.25f;
    Colour sky =
        MixColour({0.66f, 0.85f, 1.0f}, {0.5f, 0.72f, 1.0f}, SmoothStep(0.0f, 0.3f, height));
    Colour ground =
        MixColour({1.0f, 0.76f, 0.34f}, {0.95f, 0.64f, 0.24f}, SmoothStep(0.0f, -0.3f, height));
    Colour lit = MixColour(ground, sky, SmoothStep(-0.012f, 0.012f, height));
    // Faint streaks of cloud in the sky behind the viewer.
    float azimuth = std::atan2(x, z);
    float streak = FractalNoise(azimuth * 3.0f, height * 14.0f, 4, 3100u);
    lit = MixColour(lit, {1.0f, 1.0f, 1.0f}, SmoothStep(0.5f, 0.8f, streak) * 0.15f);
    float line = std::exp(-height * height / 0.00005f);
    lit = MixColour(lit, {1.0f, 1.0f, 1.0f}, line * 0.7f);
    Colour dusk =
        MixColour({0.17f, 0.29f, 0.56f}, {0.27f, 0.41f, 0.7f}, SmoothStep(-0.6f, 0.6f, y));
    Colour c = MixColour(dusk, lit, front);
    // The rim: light from behind the letters, caught only where a wall is seen edge-on.
    float rim = SmoothStep(-0.93f, -0.985f, z);
    c = MixColour(c, {0.75f, 0.9f, 1.0f}, rim * 0.6f);
    // A hot key light high over the viewer's left shoulder and a softer fill from the right.
    float key = Lobe(x, y, z, -0.3f, 0.35f, 0.9f, 60.0f);
    float fill = Lobe(x, y, z, 0.45f, 0.1f, 0.9f, 20.0f) * 0.35f;
    float glint = key + fill;
    c.r += glint * 0.9f;
    c.g += glint * 0.95f;
    c.b += glint;
    return c;
}

// The snowflake adds its light onto the scene from both of its faces, and seen edge-on many of
// its surfaces stack on one pixel. So its world is a broad ice-blue glow in the middle (what the
// facets of a flake facing the viewer reflect) fading towards a dim rim (what the flake reflects
// edge-on), crossed by a wide warm-gold horizon band about as bright as the ice, and with a
// brighter ring where the most steeply leaning facets look: gold and ice filigree that changes
// colour more than brightness as the flake turns. Lights are broad and soft for the same reason,
// and a last blur keeps every feature wider than a facet's turn from one frame to the next.
static Colour SnowflakeWorld(float x, float y, float z) {
    float azimuth = std::atan2(x, z);
    float rho = std::sqrt(Clamp((1.0f - z) * 0.5f, 0.0f, 1.0f)); // 0 facing the viewer, 1 behind
    float middle = 1.0f - SmoothStep(0.3f, 0.92f, rho);
    // Facets that lean most catch a brighter ring: the pyramids' edges read as a lattice.
    float ring = std::exp(-(rho - 0.34f) * (rho - 0.34f) / 0.012f);
    float level = (0.14f + 0.4f * middle) * (1.0f + 2.0f * ring);
    // Ice: pale cyan above, deeper blue below.
    Colour ice = MixColour({0.1f, 0.2f, 0.42f}, {0.15f, 0.27f, 0.38f}, SmoothStep(-0.8f, 0.8f, y));
    // The gold band: facets that lean sideways catch it, those that lean up or down the ice.
    float warm = 0.5f + 0.5f * std::sin(azimuth * 2.0f + 0.7f);
    Colour gold = MixColour({0.52f, 0.36f, 0.08f}, {0.58f, 0.38f, 0.12f}, warm);
    float band = std::exp(-y * y / 0.025f);
    Colour c = MixColour(ice, gold, band);
    c.r = 0.02f + c.r * level;
    c.g = 0.02f + c.g * level;
    c.b = 0.05f + c.b * level;
    // Soft icy shimmer overhead.
    float shimmer = SmoothStep(0.4f, 0.8f, FractalNoise(azimuth * 2.0f, y * 3.0f, 3, 3300u));
    float overhead = SmoothStep(0.1f, 0.7f, y);
    c.r += shimmer * 0.05f * overhead;
    c.g += shimmer * 0.1f * overhead;
    c.b += shimmer * 0.16f * overhead;
    // Broad lights: a cold key high on the left and a warm one low on the right.
    float key = Lobe(x, y, z, -0.4f, 0.6f, 0.7f, 10.0f);
    float sun = Lobe(x, y, z, 0.7f, -0.1f, 0.4f, 12.0f);
    c.r += key * 0.16f + sun * 0.22f;
    c.g += key * 0.18f + sun * 0.15f;
    c.b += key * 0.2f + sun * 0.05f;
    return c;
}

void PaintChromeEnvironment(Canvas& canvas) {
    PaintSphereMap(canvas, ChromeWorld);
}

void PaintSnowflakeEnvironment(Canvas& canvas) {
    PaintSphereMap(canvas, SnowflakeWorld);
    BlurCanvas(canvas, 1.5f);
}
