// Flake sprites painted as six-fold symmetric distance fields, supersampled 4 x 4.
#include "tools/picturegen/flakes.h"

#include <algorithm>
#include <cmath>

static const float pi = 3.14159265f;
static const int subSamples = 4;

// Light of one point of a flake, x and y in units of the sprite's half size.
typedef Colour (*FlakeShader)(float x, float y);

// Folds a point into the wedge 0..30 degrees around the first arm (dihedral six-fold symmetry).
static void FoldSixfold(float x, float y, float& ax, float& ay) {
    float r = std::sqrt(x * x + y * y);
    float a = std::atan2(y, x);
    float sector = pi / 3.0f;
    a = std::fmod(a + 2.0f * pi, sector);
    if (a > sector * 0.5f)
        a = sector - a;
    ax = r * std::cos(a);
    ay = r * std::sin(a);
}

static void PaintFlake(Canvas& canvas, FlakeShader shader) {
    float half = canvas.width * 0.5f;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            Colour sum = {0, 0, 0};
            for (int sy = 0; sy < subSamples; ++sy) {
                for (int sx = 0; sx < subSamples; ++sx) {
                    float fx = (x + (sx + 0.5f) / subSamples - half) / half;
                    float fy = (half - y - (sy + 0.5f) / subSamples) / half;
                    Colour c = shader(fx, fy);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            // The light dies out before the sprite's inscribed circle, so the square never shows.
            float fx = (x + 0.5f - half) / half, fy = (half - y - 0.5f) / half;
            float fade = 1.0f - SmoothStep(0.78f, 0.96f, std::sqrt(fx * fx + fy * fy));
            float n = fade / (subSamples * subSamples);
            AddPixel(canvas, x, y, sum, n);
        }
    }
}

// A dendrite: main arm with paired side branches that carry twigs of their own.
static Colour ShadeCrystal(float x, float y) {
    float ax, ay;
    FoldSixfold(x, y, ax, ay);
    float r = std::sqrt(x * x + y * y);
    float d = TaperedSegment(ax, ay, 0.0f, 0.0f, 0.74f, 0.0f, 0.034f, 0.012f);
    static const float branchAt[4] = {0.22f, 0.36f, 0.50f, 0.62f};
    static const float branchLength[4] = {0.17f, 0.24f, 0.19f, 0.11f};
    float c60 = 0.5f, s60 = 0.8660254f;
    for (int i = 0; i < 4; ++i) {
        float bx = branchAt[i], len = branchLength[i];
        float ex = bx + c60 * len, ey = s60 * len;
        d = std::min(d, TaperedSegment(ax, ay, bx, 0.0f, ex, ey, 0.02f, 0.008f));
        // Twigs leave each branch parallel to the main arm.
        for (int k = 1; k <= 2; ++k) {
            float t = k / 3.0f;
            float tx = bx + c60 * len * t, ty = s60 * len * t;
            float tl = len * 0.35f * (1.0f - t * 0.5f);
            d = std::min(d, TaperedSegment(ax, ay, tx, ty, tx + tl, ty, 0.011f, 0.005f));
        }
    }
    // A hexagonal ring and a small tip diamond.
    float hex = std::fabs(ax - 0.12f);
    d = std::min(d, std::max(hex - 0.012f, ay - 0.07f));
    d = std::min(d, std::fabs(ax - 0.74f) + std::fabs(ay) * 1.7f - 0.045f);
    float core = 1.0f - SmoothStep(-0.004f, 0.012f, d);
    float glow = std::exp(-std::max(d, 0.0f) / 0.035f);
    float halo = std::exp(-r * r / 0.09f);
    Colour white = {1.0f, 1.0f, 1.0f};
    Colour ice = {0.45f, 0.72f, 1.0f};
    Colour deep = {0.12f, 0.3f, 0.8f};
    Colour c = MixColour({0, 0, 0}, white, core * 0.95f);
    c.r += ice.r * glow * 0.55f + deep.r * halo * 0.35f;
    c.g += ice.g * glow * 0.55f + deep.g * halo * 0.35f;
    c.b += ice.b * glow * 0.55f + deep.b * halo * 0.35f;
    float centre = std::exp(-r * r / 0.004f);
    c.r += centre;
    c.g += centre;
    c.b += centre;
    return c;
}

// A star: a hot core, six long rays, six short rays between them and a faint ring.
static Colour ShadeStar(float x, float y) {
    float ax, ay;
    FoldSixfold(x, y, ax, ay);
    float r = std::sqrt(x * x + y * y);
    float a = std::atan2(ay, ax);
    // Perpendicular distances to the long ray (0 degrees) and the short one (30 degrees).
    float longPerp = ay;
    float shortPerp = r * std::sin(pi / 6.0f - a);
    float longAlong = Clamp(1.0f - r / 0.9f, 0.0f, 1.0f);
    float shortAlong = Clamp(1.0f - r / 0.42f, 0.0f, 1.0f);
    float w = 0.006f + 0.012f * r;
    float longRay = longAlong * longAlong / (1.0f + (longPerp / w) * (longPerp / w));
    float shortRay =
        shortAlong * shortAlong / (1.0f + (shortPerp / (w * 0.8f)) * (shortPerp / (w * 0.8f)));
    float core = std::exp(-r * r / 0.0035f);
    float glow = std::exp(-r / 0.09f);
    float halo = std::exp(-r * r / 0.12f);
    float ring = std::exp(-(r - 0.3f) * (r - 0.3f) / 0.0004f) * 0.12f;
    // Sparkles sit on the long rays at fixed distances.
    float sparkle = 0.0f;
    static const float sparkleAt[3] = {0.28f, 0.47f, 0.63f};
    for (float s : sparkleAt) {
        float dx = ax - s, dy = ay;
        sparkle += std::exp(-(dx * dx + dy * dy) / 0.0006f) * (1.0f - s) * 0.9f;
    }
    float white = core * 1.6f + longRay * 1.1f + shortRay * 0.7f + sparkle;
    Colour c;
    c.r = white + glow * 0.35f + halo * 0.08f + ring * 0.7f;
    c.g = white + glow * 0.55f + halo * 0.2f + ring * 0.9f;
    c.b = white + glow * 0.85f + halo * 0.45f + ring * 1.0f;
    return c;
}

// A stellar plate: a faceted hexagon with ridges, broad rounded arms and a soft round halo.
static Colour ShadePlate(float x, float y) {
    float ax, ay;
    FoldSixfold(x, y, ax, ay);
    float r = std::sqrt(x * x + y * y);
    // Distance to a hexagon of apothem 0.3 whose corners point along the arms.
    float hexDist = ax * 0.8660254f + ay * 0.5f - 0.26f;
    float plate = 1.0f - SmoothStep(-0.01f, 0.01f, hexDist);
    float rim = std::exp(-hexDist * hexDist / 0.0002f);
    float inner = std::exp(-(hexDist + 0.1f) * (hexDist + 0.1f) / 0.0001f) * 0.6f;
    float ridge = std::exp(-ay * ay / 0.00012f) * plate;
    float spoke = std::exp(-std::pow(ay - ax * 0.5773503f, 2.0f) / 0.00006f) * plate * 0.5f;
    // Broad arms: capsules with a rounded, lobed end.
    float arm = TaperedSegment(ax, ay, 0.25f, 0.0f, 0.62f, 0.0f, 0.055f, 0.035f);
    float lobe = std::sqrt((ax - 0.64f) * (ax - 0.64f) + ay * ay) - 0.075f;
    float side = TaperedSegment(ax, ay, 0.5f, 0.0f, 0.58f, 0.1f, 0.03f, 0.02f);
    float armDist = std::min(std::min(arm, lobe), side);
    float armFill = 1.0f - SmoothStep(-0.01f, 0.01f, armDist);
    float armEdge = std::exp(-armDist * armDist / 0.00015f);
    float glow = std::exp(-std::max(std::min(hexDist, armDist), 0.0f) / 0.05f);
    float halo = std::exp(-r * r / 0.2f);
    float body = plate * (0.28f + 0.25f * SmoothStep(0.0f, 0.26f, r)) + armFill * 0.35f;
    float lines = rim * 0.8f + inner + ridge * 0.7f + spoke + armEdge * 0.75f;
    Colour c;
    c.r = body * 0.75f + lines * 0.9f + glow * 0.22f + halo * 0.14f;
    c.g = body * 0.85f + lines * 0.95f + glow * 0.38f + halo * 0.22f;
    c.b = body * 1.0f + lines * 1.0f + glow * 0.62f + halo * 0.42f;
    return c;
}

void PaintCrystalFlake(Canvas& canvas) {
    PaintFlake(canvas, ShadeCrystal);
}

void PaintStarFlake(Canvas& canvas) {
    PaintFlake(canvas, ShadeStar);
}

void PaintPlateFlake(Canvas& canvas) {
    PaintFlake(canvas, ShadePlate);
}
