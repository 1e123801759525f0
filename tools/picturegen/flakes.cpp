// Flake sprites painted as six-fold symmetric distance fields, supersampled 4 x 4 and softened.
#include "tools/picturegen/flakes.h"

#include <algorithm>
#include <cmath>

static const float pi = 3.14159265f;
static const int subSamples = 4;
static const float peakLuma = 0.8f; // of the brightest texel, white being 1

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

// Paints the shader's light supersampled, softens it by blurSigma texels and fades it out towards
// the edges. The flakes are shrunk 3 to 14 times without mipmaps, so every detail of the picture
// must be several texels broad: finer light would flicker into bright squares as they turn.
static void PaintFlake(Canvas& canvas, FlakeShader shader, float blurSigma) {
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
            AddPixel(canvas, x, y, sum, 1.0f / (subSamples * subSamples));
        }
    }
    BlurCanvas(canvas, blurSigma);
    // The brightest light stays under white, so one flake never burns out and where flakes
    // cross they brighten without turning into white squares.
    float brightest = 0.0f;
    for (size_t i = 0; i < canvas.rgb.size(); i += 3)
        brightest = std::max(brightest, 0.2126f * canvas.rgb[i] + 0.7152f * canvas.rgb[i + 1] +
                                            0.0722f * canvas.rgb[i + 2]);
    float scale = brightest > 0.0f ? peakLuma / brightest : 1.0f;
    // The light dies out before the sprite's inscribed circle, so the square never shows.
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            float fx = (x + 0.5f - half) / half, fy = (half - y - 0.5f) / half;
            float fade = scale * (1.0f - SmoothStep(0.78f, 0.96f, std::sqrt(fx * fx + fy * fy)));
            float* p = &canvas.rgb[(static_cast<size_t>(y) * canvas.width + x) * 3];
            p[0] *= fade;
            p[1] *= fade;
            p[2] *= fade;
        }
    }
}

// Ice light: blue-white, its luma well under white's even where its blue is full, so flakes that
// cross one another brighten without burning out.
static Colour IceLight(float body, float edge, float glow, float halo) {
    Colour c;
    c.r = body * 0.62f + edge * 0.36f + glow * 0.12f + halo * 0.05f;
    c.g = body * 0.78f + edge * 0.42f + glow * 0.25f + halo * 0.12f;
    c.b = body * 0.9f + edge * 0.45f + glow * 0.45f + halo * 0.3f;
    return c;
}

// A dendrite: broad main arms with two pairs of broad side branches, a hexagonal heart and round
// tips.
static Colour ShadeCrystal(float x, float y) {
    float ax, ay;
    FoldSixfold(x, y, ax, ay);
    float r = std::sqrt(x * x + y * y);
    float d = TaperedSegment(ax, ay, 0.0f, 0.0f, 0.7f, 0.0f, 0.06f, 0.035f);
    static const float branchAt[2] = {0.3f, 0.5f};
    static const float branchLength[2] = {0.22f, 0.15f};
    float c60 = 0.5f, s60 = 0.8660254f;
    for (int i = 0; i < 2; ++i) {
        float bx = branchAt[i], len = branchLength[i];
        d = std::min(d, TaperedSegment(ax, ay, bx, 0.0f, bx + c60 * len, s60 * len, 0.04f, 0.028f));
    }
    d = std::min(d, std::sqrt((ax - 0.7f) * (ax - 0.7f) + ay * ay) - 0.055f);
    float hexDist = ax * 0.8660254f + ay * 0.5f - 0.17f;
    float body = 1.0f - SmoothStep(-0.015f, 0.015f, std::min(d, hexDist));
    float edge = std::exp(-d * d / 0.0006f) * 0.6f + std::exp(-hexDist * hexDist / 0.0006f) * 0.4f;
    float glow = std::exp(-std::max(std::min(d, hexDist), 0.0f) / 0.05f);
    float halo = std::exp(-r * r / 0.09f);
    float heart = std::exp(-r * r / 0.01f) * 0.3f;
    return IceLight(body * 0.8f + heart, edge, glow * 0.5f, halo);
}

// A star: a soft core, six long rays, six short rays between them and a faint ring.
static Colour ShadeStar(float x, float y) {
    float ax, ay;
    FoldSixfold(x, y, ax, ay);
    float r = std::sqrt(x * x + y * y);
    float a = std::atan2(ay, ax);
    // Perpendicular distances to the long ray (0 degrees) and the short one (30 degrees).
    float longPerp = ay;
    float shortPerp = r * std::sin(pi / 6.0f - a);
    float longAlong = Clamp(1.0f - r / 0.9f, 0.0f, 1.0f);
    float shortAlong = Clamp(1.0f - r / 0.45f, 0.0f, 1.0f);
    float w = 0.03f + 0.02f * r;
    float longRay = longAlong * longAlong / (1.0f + (longPerp / w) * (longPerp / w));
    float shortRay =
        shortAlong * shortAlong / (1.0f + (shortPerp / (w * 0.8f)) * (shortPerp / (w * 0.8f)));
    float core = std::exp(-r * r / 0.012f);
    float glow = std::exp(-r / 0.12f);
    float halo = std::exp(-r * r / 0.12f);
    float ring = std::exp(-(r - 0.3f) * (r - 0.3f) / 0.002f) * 0.12f;
    float white = core * 0.75f + longRay * 0.6f + shortRay * 0.4f;
    return IceLight(white, ring, glow, halo);
}

// A stellar plate: a faceted hexagon with soft ridges, broad rounded arms and a round halo.
static Colour ShadePlate(float x, float y) {
    float ax, ay;
    FoldSixfold(x, y, ax, ay);
    float r = std::sqrt(x * x + y * y);
    // Distance to a hexagon whose corners point along the arms.
    float hexDist = ax * 0.8660254f + ay * 0.5f - 0.26f;
    float plate = 1.0f - SmoothStep(-0.015f, 0.015f, hexDist);
    float rim = std::exp(-hexDist * hexDist / 0.0008f);
    float inner = std::exp(-(hexDist + 0.11f) * (hexDist + 0.11f) / 0.0006f) * 0.5f;
    float ridge = std::exp(-ay * ay / 0.0006f) * plate * 0.6f;
    // Broad arms: capsules with a rounded, lobed end.
    float arm = TaperedSegment(ax, ay, 0.25f, 0.0f, 0.62f, 0.0f, 0.065f, 0.045f);
    float lobe = std::sqrt((ax - 0.64f) * (ax - 0.64f) + ay * ay) - 0.08f;
    float armDist = std::min(arm, lobe);
    float armFill = 1.0f - SmoothStep(-0.015f, 0.015f, armDist);
    float armEdge = std::exp(-armDist * armDist / 0.0008f);
    float glow = std::exp(-std::max(std::min(hexDist, armDist), 0.0f) / 0.05f);
    float halo = std::exp(-r * r / 0.2f);
    float heart = std::exp(-r * r / 0.006f) * 0.45f;
    float body = plate * (0.22f + 0.12f * SmoothStep(0.0f, 0.26f, r)) + armFill * 0.28f + heart;
    float lines = rim * 0.4f + inner + ridge + armEdge * 0.4f;
    return IceLight(body, lines, glow * 0.5f, halo);
}

void PaintCrystalFlake(Canvas& canvas) {
    PaintFlake(canvas, ShadeCrystal, 1.6f);
}

void PaintStarFlake(Canvas& canvas) {
    PaintFlake(canvas, ShadeStar, 1.2f);
}

void PaintPlateFlake(Canvas& canvas) {
    PaintFlake(canvas, ShadePlate, 1.6f);
}
