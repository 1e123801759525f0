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

// Polished ice for the letters. Their fronts face the viewer, so they reflect what lies behind
// the viewer: a wide cold light crossed by a bright horizon line, with a hot highlight above it.
// Their walls face sideways and reflect the dark ahead, save for a thin rim of light that
// grazes them from behind, so the fronts read much lighter than the sides.
static Colour ChromeWorld(float x, float y, float z) {
    float front = SmoothStep(-0.1f, 0.8f, z);
    float height = y + 0.3f; // the letters lie below the eye: their fronts reflect around here
    Colour sky =
        MixColour({0.88f, 0.95f, 1.0f}, {0.7f, 0.84f, 1.0f}, SmoothStep(0.0f, 0.6f, height));
    Colour ground =
        MixColour({0.8f, 0.9f, 1.0f}, {0.5f, 0.66f, 0.96f}, SmoothStep(0.0f, -0.6f, height));
    Colour lit = height > 0.0f ? sky : ground;
    // Faint streaks of cloud in the sky behind the viewer.
    float azimuth = std::atan2(x, z);
    float streak = FractalNoise(azimuth * 3.0f, height * 14.0f, 4, 3100u);
    lit = MixColour(lit, {1.0f, 1.0f, 1.0f}, SmoothStep(0.5f, 0.8f, streak) * 0.3f);
    float line = std::exp(-height * height / 0.0012f);
    lit = MixColour(lit, {1.0f, 1.0f, 1.0f}, line * 0.9f);
    Colour dark = MixColour({0.01f, 0.03f, 0.1f}, {0.05f, 0.12f, 0.3f}, SmoothStep(-0.5f, 0.5f, y));
    Colour c = MixColour(dark, lit, front);
    // The rim: light from behind the letters, caught only where a wall is seen edge-on.
    float rim = SmoothStep(-0.93f, -0.985f, z);
    c = MixColour(c, {0.75f, 0.9f, 1.0f}, rim * 0.85f);
    // A hot key light high over the viewer's left shoulder and a softer fill from the right.
    float key = Lobe(x, y, z, -0.3f, 0.35f, 0.9f, 60.0f);
    float fill = Lobe(x, y, z, 0.45f, 0.1f, 0.9f, 20.0f) * 0.35f;
    float glint = key + fill;
    c.r += glint * 0.9f;
    c.g += glint * 0.95f;
    c.b += glint;
    return c;
}

// Mostly deep indigo; a gold horizon, an ice-blue sky glow and thin bright bars make the facets
// of the turning snowflake flash one by one without the whole flake washing out to white.
static Colour SnowflakeWorld(float x, float y, float z) {
    float azimuth = std::atan2(x, z);
    Colour c = MixColour({0.05f, 0.03f, 0.08f}, {0.02f, 0.05f, 0.16f}, SmoothStep(-0.6f, 0.8f, y));
    float horizon = std::exp(-y * y / 0.006f);
    float warm = 0.5f + 0.5f * std::sin(azimuth * 2.0f + 0.7f);
    c.r += horizon * (0.45f + 0.35f * warm);
    c.g += horizon * (0.28f + 0.18f * warm);
    c.b += horizon * 0.08f;
    // Bars of light at fixed azimuths and heights, like windows in a dark hall.
    for (int i = 0; i < 7; ++i) {
        float a = -3.0f + i * 0.93f;
        float da = std::remainder(azimuth - a, 6.2831853f);
        float h = 0.25f + 0.1f * (i % 3);
        float bar =
            std::exp(-da * da / 0.0025f) * SmoothStep(h + 0.25f, h, std::fabs(y - 0.1f * (i % 2)));
        Colour tint = (i % 2) ? Colour{0.7f, 0.85f, 1.0f} : Colour{1.0f, 0.85f, 0.5f};
        c.r += bar * tint.r * 0.9f;
        c.g += bar * tint.g * 0.9f;
        c.b += bar * tint.b * 0.9f;
    }
    // Icy shimmer overhead.
    float shimmer = SmoothStep(0.6f, 0.85f, FractalNoise(azimuth * 5.0f, y * 8.0f, 4, 3300u));
    c.r += shimmer * 0.12f * SmoothStep(0.1f, 0.7f, y);
    c.g += shimmer * 0.22f * SmoothStep(0.1f, 0.7f, y);
    c.b += shimmer * 0.35f * SmoothStep(0.1f, 0.7f, y);
    float key = Lobe(x, y, z, -0.4f, 0.6f, 0.7f, 60.0f);
    float gold = Lobe(x, y, z, 0.7f, -0.1f, 0.4f, 90.0f);
    c.r += key * 0.9f + gold * 1.0f;
    c.g += key * 0.95f + gold * 0.75f;
    c.b += key * 1.0f + gold * 0.3f;
    return c;
}

void PaintChromeEnvironment(Canvas& canvas) {
    PaintSphereMap(canvas, ChromeWorld);
}

void PaintSnowflakeEnvironment(Canvas& canvas) {
    PaintSphereMap(canvas, SnowflakeWorld);
}
