// Backdrop painter. Works in quad coordinates: X from 0 to aspect across, Y from 0 (bottom) to 1.
#include "tools/picturegen/backdrop.h"

#include <algorithm>
#include <cmath>

// The quad is 5.8 x 4.14 model units, so X spans its width in units of its height.
static const float aspect = 5.8f / 4.14f;
static const int maxWidth = 2048;
static const int starCount = 2000;

struct AuroraCurtain {
    float baseY;    // mean height of the lower edge
    float height;   // e-folding height of the light above the lower edge
    float strength; // peak brightness
    float rayScale; // ray frequency across the sky
    float slant;    // how far the rays lean with height
    float left;     // where the curtain starts and ends across X
    float right;
    unsigned seed;
};

static const AuroraCurtain curtains[3] = {
    {0.50f, 0.16f, 0.95f, 38.0f, 0.35f, 0.05f, 1.30f, 11u},
    {0.70f, 0.13f, 0.55f, 55.0f, -0.25f, 0.30f, 1.40f, 23u},
    {0.40f, 0.09f, 0.60f, 70.0f, 0.2f, 0.75f, 1.40f, 37u},
};

// Per-column curves, filled before the pixel pass.
static float curtainEdge[3][maxWidth];
static float curtainSlope[3][maxWidth];
static float curtainSpan[3][maxWidth];
static float shoreRow[maxWidth];

static float CurtainEdgeAt(int c, float x) {
    const AuroraCurtain& k = curtains[c];
    float wave = 0.06f * std::sin(x * 3.1f + c * 1.7f) + 0.035f * std::sin(x * 7.3f + c * 0.6f) +
                 0.012f * std::sin(x * 17.0f + c * 2.9f);
    float rise = (c == 0) ? (x - 0.7f) * 0.16f : -(x - 0.7f) * 0.05f;
    return k.baseY + wave + rise + 0.03f * (ValueNoise(x * 5.0f, 0.5f, k.seed) - 0.5f);
}

// The mountains are a ridged fractal terrain, ray-cast column by column from a low camera.
// The letters run across the lowest 0.31 of the view, the whole of their wave included (screen rows
// 0 to 184 of 600): the eye level sits above that band, so the lake fills the band and the shore,
// the woods and the mountains stand above it.
static const float horizonY = 0.37f;
static const float cameraHeight = 0.25f;
static const float nearDepth = 0.7f;
static const float farDepth = 30.0f;
static const int depthSteps = 900;
static const float terrainShift = 3.7f;
static const float waterLevel = -0.03f;

static float TerrainAt(float wx, float wz) {
    float sum = 0.0f, amplitude = 0.55f, f = 0.32f, weight = 1.0f;
    for (int i = 0; i < 8; ++i) {
        float n = 1.0f - std::fabs(ValueNoise(wx * f, wz * f, 500u + i) * 2.0f - 1.0f);
        n = n * n * weight;
        weight = Clamp(n * 1.6f, 0.0f, 1.0f);
        sum += n * amplitude;
        amplitude *= 0.5f;
        f *= 2.05f;
    }
    // Low near the viewer, rising to a range in the distance.
    return sum * 2.2f * SmoothStep(4.0f, 11.0f, wz) - 0.1f;
}

// Snow on the gentle slopes, dark rock on the steep ones, lit from the moon at the upper right,
// fading into the blue haze with distance.
static Colour TerrainShade(float wx, float wz, float height) {
    float e = 0.003f * wz;
    float gx = (TerrainAt(wx + e, wz) - TerrainAt(wx - e, wz)) / (2.0f * e);
    float gz = (TerrainAt(wx, wz + e) - TerrainAt(wx, wz - e)) / (2.0f * e);
    float len = std::sqrt(gx * gx + 1.0f + gz * gz);
    float nx = -gx / len, ny = 1.0f / len, nz = -gz / len;
    float lx = 0.72f, ly = 0.5f, lz = -0.48f;
    float diffuse = Clamp(nx * lx + ny * ly + nz * lz, 0.0f, 1.0f);
    // Snow clings where the slope allows; the fine noise breaks its edge into gullies and ribs.
    float grain = FractalNoise(wx * 9.0f, wz * 9.0f + height * 20.0f, 3, 560u) - 0.5f;
    float snow = SmoothStep(0.56f, 0.68f, ny + 0.15f * (height - 0.5f) + 0.25f * grain);
    Colour albedo = MixColour({0.05f, 0.06f, 0.1f}, {0.62f, 0.7f, 0.92f}, snow);
    float light = 0.18f + 0.95f * diffuse;
    Colour c = {albedo.r * light, albedo.g * light, albedo.b * light};
    Colour haze = {0.08f, 0.12f, 0.26f};
    return MixColour(c, haze, 1.0f - std::exp(-(wz - 4.0f) / 16.0f));
}

static Colour SkyAt(float x, float y) {
    Colour top = {0.006f, 0.01f, 0.04f};
    Colour middle = {0.02f, 0.045f, 0.13f};
    Colour low = {0.07f, 0.09f, 0.22f};
    Colour c = y > 0.62f ? MixColour(middle, top, SmoothStep(0.62f, 1.0f, y))
                         : MixColour(low, middle, SmoothStep(0.25f, 0.62f, y));
    // A cold glow just above the horizon.
    float glow = std::exp(-std::max(y - 0.26f, 0.0f) / 0.07f);
    c.r += 0.03f * glow;
    c.g += 0.08f * glow;
    c.b += 0.10f * glow;
    // The milky way: a faint dusty band from the upper left towards the right.
    float band = (y - (1.02f - 0.36f * x)) * 0.94f;
    float density = std::exp(-band * band / 0.010f);
    if (density < 0.01f)
        return c;
    float clouds = FractalNoise(x * 7.0f, y * 7.0f, 5, 900u);
    float dust = SmoothStep(0.52f, 0.7f, FractalNoise(x * 11.0f + 3.0f, y * 11.0f, 4, 950u));
    float milk =
        density * (0.4f + clouds) * (1.0f - 0.75f * dust * std::exp(-band * band / 0.002f));
    c.r += 0.05f * milk;
    c.g += 0.055f * milk;
    c.b += 0.08f * milk;
    return c;
}

static Colour AuroraAt(int column, float x, float y) {
    Colour sum = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const AuroraCurtain& k = curtains[c];
        float span = curtainSpan[c][column];
        if (span <= 0.0f)
            continue;
        float dv = y - curtainEdge[c][column];
        if (dv < -0.08f)
            continue;
        // Rays: streaks along the field lines, leaning a little with height, ragged at the top.
        float rx = (x + dv * k.slant) * k.rayScale;
        float coarse = ValueNoise(rx * 0.25f, dv * 2.0f, k.seed);
        float fine = ValueNoise(rx, dv * 6.0f, k.seed + 1u);
        float rays = 0.25f + 0.75f * coarse * coarse + 0.45f * fine * fine * fine;
        float reach = k.height * (0.55f + 0.9f * coarse);
        float lower = dv < 0.0f ? std::exp(dv / 0.007f) : 1.0f;
        float upper =
            dv > 0.0f ? std::exp(-dv / reach) * (1.0f + 0.8f * std::exp(-dv / 0.012f)) : 1.8f;
        // Folds seen edge-on are brighter.
        float fold = 1.0f + std::min(std::fabs(curtainSlope[c][column]) * 1.6f, 1.6f);
        float light = lower * upper * rays * fold * span * k.strength;
        float toViolet = SmoothStep(0.02f, k.height * 1.8f, dv);
        Colour green = {0.10f, 1.0f, 0.48f};
        Colour teal = {0.12f, 0.75f, 0.8f};
        Colour violet = {0.55f, 0.18f, 0.85f};
        Colour col = toViolet < 0.5f ? MixColour(green, teal, toViolet * 2.0f)
                                     : MixColour(teal, violet, toViolet * 2.0f - 1.0f);
        // A magenta fringe along the lower edge.
        float fringe =
            std::exp(-(dv + 0.003f) * (dv + 0.003f) / 0.00001f) * 0.3f * rays * k.strength;
        // Diffuse glow around the curtain lights the sky itself.
        float haze = std::exp(-std::fabs(dv - 0.03f) / 0.12f) * span * k.strength * 0.06f;
        sum.r += col.r * light + fringe * 0.8f * span + 0.1f * haze;
        sum.g += col.g * light + fringe * 0.1f * span + 0.8f * haze;
        sum.b += col.b * light + fringe * 0.6f * span + 0.6f * haze;
    }
    return sum;
}

// Adds a round soft star at (x, y) with radius sigma, with optional cross-shaped spikes.
static void AddStar(Canvas& canvas, float x, float y, float sigma, Colour colour, float spikes) {
    float sx = canvas.width / aspect, sy = static_cast<float>(canvas.height);
    float cx = x * sx, cy = (1.0f - y) * sy;
    float reach = sigma * 4.0f + spikes * 0.03f;
    int x0 = static_cast<int>(cx - reach * sx) - 1, x1 = static_cast<int>(cx + reach * sx) + 1;
    int y0 = static_cast<int>(cy - reach * sy) - 1, y1 = static_cast<int>(cy + reach * sy) + 1;
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            float dx = (px + 0.5f - cx) / sx, dy = (py + 0.5f - cy) / sy;
            float d2 = dx * dx + dy * dy;
            float w = std::exp(-d2 / (2.0f * sigma * sigma));
            w += 0.05f * std::exp(-std::sqrt(d2) / (sigma * 3.0f));
            if (spikes > 0.0f) {
                float t = sigma * 0.45f;
                float h =
                    std::exp(-dy * dy / (t * t)) * std::exp(-std::fabs(dx) / (0.007f * spikes));
                float v =
                    std::exp(-dx * dx / (t * t)) * std::exp(-std::fabs(dy) / (0.007f * spikes));
                w += 0.7f * (h + v);
            }
            AddPixel(canvas, px, py, colour, w);
        }
    }
}

static void AddStars(Canvas& canvas) {
    SeedPaintRandom(20251231u);
    int placed = 0;
    while (placed < starCount) {
        float x = PaintRandom() * aspect;
        float y = 0.22f + PaintRandom() * 0.78f;
        // More stars crowd into the milky way.
        float band = (y - (1.02f - 0.36f * x)) * 0.94f;
        float keep = 0.35f + 0.65f * std::exp(-band * band / 0.012f);
        float roll = PaintRandom();
        float magnitude = PaintRandom();
        float hue = PaintRandom();
        if (roll > keep)
            continue;
        ++placed;
        float brightness = 0.09f + 0.8f * std::pow(magnitude, 12.0f);
        float sigma = 0.0008f + 0.0008f * std::pow(magnitude, 8.0f);
        Colour colour = hue < 0.6f    ? Colour{0.75f, 0.85f, 1.0f}
                        : hue < 0.85f ? Colour{1.0f, 1.0f, 1.0f}
                                      : Colour{1.0f, 0.88f, 0.7f};
        // Stars fade into the haze near the horizon.
        brightness *= SmoothStep(0.24f, 0.4f, y);
        colour = {colour.r * brightness, colour.g * brightness, colour.b * brightness};
        float spikes = magnitude > 0.994f ? (magnitude - 0.994f) / 0.006f : 0.0f;
        AddStar(canvas, x, y, sigma, colour, spikes);
    }
}

static const float moonX = 1.17f;

// The moon: a lit disc with a few mares and a wide glow.
static Colour MoonAt(float x, float y) {
    float mx = moonX, my = 0.86f, radius = 0.032f;
    float dx = x - mx, dy = y - my;
    float d = std::sqrt(dx * dx + dy * dy);
    float glow = 0.16f * std::exp(-d / 0.05f) + 0.05f * std::exp(-d / 0.2f);
    Colour c = {glow * 0.7f, glow * 0.8f, glow};
    float disc = 1.0f - SmoothStep(radius - 0.0015f, radius + 0.0015f, d);
    if (disc > 0.0f) {
        float mare = FractalNoise(dx * 60.0f, dy * 60.0f, 4, 1200u);
        float shade =
            0.9f - 0.35f * SmoothStep(0.45f, 0.7f, mare) - 0.2f * (d / radius) * (d / radius);
        c = MixColour(c, {shade, shade * 0.97f, shade * 0.9f}, disc);
    }
    return c;
}

// A pine: stacked tiers, darkest inside, with snow on the tips of each tier.
static float PineCover(float dx, float dy, float height, float& snow, float& rim) {
    snow = 0.0f;
    rim = 0.0f;
    if (dy < -0.002f || dy > height || std::fabs(dx) > height * 0.26f + 0.003f)
        return 0.0f;
    float q = Clamp(dy / height, 0.0f, 1.0f);
    float tiers = 5.0f;
    float inTier = q * tiers - std::floor(q * tiers);
    float halfWidth = height * 0.24f * (1.0f - q) * (0.55f + 0.45f * (1.0f - inTier)) + 0.0012f;
    float trunk = (q < 0.08f && std::fabs(dx) < height * 0.03f) ? 1.0f : 0.0f;
    float edge = 0.0012f;
    float cover =
        std::max(1.0f - SmoothStep(halfWidth - edge, halfWidth + edge, std::fabs(dx)), trunk);
    // Snow rests on the upper side of each tier's outer branches.
    float outer = std::fabs(dx) / std::max(halfWidth, 0.0001f);
    snow = cover * SmoothStep(0.35f, 0.85f, inTier) * SmoothStep(0.25f, 0.8f, outer) *
           (dx > 0.0f ? 1.0f : 0.45f);
    rim = cover * SmoothStep(0.6f, 1.0f, outer) * (dx > 0.0f ? 1.0f : 0.3f);
    return cover;
}

struct Pine {
    float x, height;
};

static const int shorePineCount = 220;
static Pine shorePines[shorePineCount];

static void PlacePines() {
    SeedPaintRandom(1224u);
    for (int i = 0; i < shorePineCount; ++i) {
        // Pines gather in woods along the far shore.
        float x = PaintRandom() * aspect;
        while (ValueNoise(x * 4.0f, 0.0f, 1250u) < 0.45f)
            x = PaintRandom() * aspect;
        shorePines[i] = {x, 0.014f + PaintRandom() * 0.03f};
    }
}

static void FillColumns(int width) {
    float dx = aspect / width;
    for (int i = 0; i < width; ++i) {
        float x = (i + 0.5f) * dx;
        for (int c = 0; c < 3; ++c) {
            curtainEdge[c][i] = CurtainEdgeAt(c, x);
            curtainSlope[c][i] =
                (CurtainEdgeAt(c, x + 0.002f) - CurtainEdgeAt(c, x - 0.002f)) / 0.004f;
            const AuroraCurtain& k = curtains[c];
            float span = SmoothStep(k.left, k.left + 0.25f, x) *
                         (1.0f - SmoothStep(k.right - 0.25f, k.right, x));
            curtainSpan[c][i] = span * (0.6f + 0.4f * ValueNoise(x * 3.0f, 9.0f, k.seed + 5u));
        }
    }
}

static Colour Over(Colour under, Colour over, float cover) {
    return MixColour(under, over, cover);
}

// Ray-casts the terrain into the canvas. Terrain below the water level in front of the first shore
// is the lake: those pixels are flagged in water and painted later by PaintLake.
static void PaintMountains(Canvas& canvas, int width, std::vector<unsigned char>& water) {
    std::vector<float> tone(static_cast<size_t>(canvas.height) * 4);
    std::vector<unsigned char> wet(canvas.height);
    float ratio = std::pow(farDepth / nearDepth, 1.0f / depthSteps);
    for (int px = 0; px < width; ++px) {
        float x = (px + 0.5f) * aspect / width;
        float slope = (x - aspect * 0.5f) * 0.9f;
        // Rows are filled upwards from the bottom as nearer terrain reveals farther terrain.
        float top = static_cast<float>(canvas.height);
        std::fill(tone.begin(), tone.end(), 0.0f);
        std::fill(wet.begin(), wet.end(), 0);
        bool ashore = false;
        shoreRow[px] = top;
        float lastZ = 0.0f, lastRow = 0.0f;
        for (float z = nearDepth; z < farDepth; z *= ratio) {
            float h = std::max(TerrainAt(slope * z + terrainShift, z), waterLevel);
            float row = (1.0f - horizonY - (h - cameraHeight) / z) * canvas.height;
            if (row < top && lastZ > 0.0f) {
                // Each newly revealed row is shaded at its own depth, found between the two
                // samples.
                int first = std::max(static_cast<int>(std::ceil(row)), 0);
                for (int r = first; r < static_cast<int>(std::ceil(top)) && r < canvas.height;
                     ++r) {
                    float f = Clamp((lastRow - r) / (lastRow - row), 0.0f, 1.0f);
                    float rz = lastZ + (z - lastZ) * f;
                    float rx = slope * rz + terrainShift;
                    float rh = TerrainAt(rx, rz);
                    float* t = &tone[static_cast<size_t>(r) * 4];
                    if (!ashore && rh <= waterLevel) {
                        wet[r] = 1;
                        shoreRow[px] = static_cast<float>(r);
                        t[3] = 1.0f;
                        continue;
                    }
                    ashore = true;
                    Colour c = TerrainShade(rx, rz, std::max(rh, waterLevel));
                    float a = 1.0f - t[3];
                    t[0] += c.r * a;
                    t[1] += c.g * a;
                    t[2] += c.b * a;
                    t[3] = 1.0f;
                }
                // The silhouette row is only partly covered.
                int edge = first - 1;
                if (edge >= 0 && ashore) {
                    float rx = slope * z + terrainShift;
                    Colour c = TerrainShade(rx, z, h);
                    float* t = &tone[static_cast<size_t>(edge) * 4];
                    float a = (first - row) * (1.0f - t[3]);
                    t[0] += c.r * a;
                    t[1] += c.g * a;
                    t[2] += c.b * a;
                    t[3] += a;
                }
                top = row;
            }
            lastZ = z;
            lastRow = row;
        }
        for (int r = 0; r < canvas.height; ++r) {
            size_t at = static_cast<size_t>(r) * canvas.width + px;
            water[at] = wet[r];
            const float* t = &tone[static_cast<size_t>(r) * 4];
            if (t[3] <= 0.0f || wet[r])
                continue;
            float* p = &canvas.rgb[at * 3];
            for (int k = 0; k < 3; ++k)
                p[k] = p[k] * (1.0f - t[3]) + t[k];
        }
    }
}

// Small pines along the far shore; the lake mirrors them.
static void PaintShorePines(Canvas& canvas, int width) {
    for (int i = 0; i < shorePineCount; ++i) {
        const Pine& pine = shorePines[i];
        int column = std::min(static_cast<int>(pine.x / aspect * width), width - 1);
        float base = 1.0f - (shoreRow[column] + 0.5f) / canvas.height - 0.002f;
        int x0 = static_cast<int>((pine.x - pine.height * 0.3f) / aspect * width);
        int x1 = static_cast<int>((pine.x + pine.height * 0.3f) / aspect * width) + 1;
        int y0 = static_cast<int>((1.0f - base - pine.height) * canvas.height) - 1;
        int y1 = static_cast<int>((1.0f - base) * canvas.height) + 2;
        for (int py = std::max(y0, 0); py <= y1 && py < canvas.height; ++py) {
            for (int px = std::max(x0, 0); px <= x1 && px < width; ++px) {
                float x = (px + 0.5f) * aspect / width;
                float y = 1.0f - (py + 0.5f) / canvas.height;
                float snow, rim;
                float cover = PineCover(x - pine.x, y - base, pine.height, snow, rim);
                if (cover <= 0.0f)
                    continue;
                float* p = &canvas.rgb[(static_cast<size_t>(py) * canvas.width + px) * 3];
                Colour tree = MixColour({0.02f, 0.03f, 0.07f}, {0.3f, 0.38f, 0.58f},
                                        snow * 0.7f + rim * 0.2f);
                Colour c = Over({p[0], p[1], p[2]}, tree, cover);
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
    }
}

// The lake: open black water, a dim mirror of the sky, the aurora and the woods, broken into
// streaks by the ripples, with the moon's glitter running down towards the viewer. Nothing bright
// lies on it, so whatever passes over it stands out.
static void PaintLake(Canvas& canvas, int width, const std::vector<unsigned char>& water) {
    const Canvas source = canvas;
    for (int py = 0; py < canvas.height; ++py) {
        for (int px = 0; px < width; ++px) {
            size_t at = static_cast<size_t>(py) * canvas.width + px;
            if (!water[at])
                continue;
            float shore = shoreRow[px] - 0.5f;
            float depth = py - shore;
            float x = (px + 0.5f) * aspect / width;
            float ripple =
                (ValueNoise(px * 0.015f, py * 0.35f, 1700u) - 0.5f) * (2.0f + depth * 0.04f);
            float spread = 1.0f + depth * 0.04f;
            Colour sum = {0, 0, 0};
            for (int k = -2; k <= 2; ++k) {
                int mr = static_cast<int>(std::lround(2.0f * shore - py + k * spread));
                int mc = static_cast<int>(std::lround(px + ripple));
                mr = std::clamp(mr, 0, canvas.height - 1);
                mc = std::clamp(mc, 0, width - 1);
                const float* q = &source.rgb[(static_cast<size_t>(mr) * canvas.width + mc) * 3];
                sum.r += q[0] * 0.2f;
                sum.g += q[1] * 0.2f;
                sum.b += q[2] * 0.2f;
            }
            // Water mirrors most at a grazing angle: brighter towards the far shore.
            float mirror = 0.1f + 0.3f * std::exp(-depth / (0.05f * canvas.height));
            Colour c = {sum.r * mirror + 0.002f, sum.g * mirror + 0.004f,
                        sum.b * mirror * 1.1f + 0.012f};
            // Dark swells between the ripples.
            float swell = FractalNoise(x * 3.0f, depth * 0.05f, 3, 1800u);
            float dim = 0.7f + 0.3f * swell;
            c = {c.r * dim, c.g * dim, c.b * dim};
            // The moon's glitter: a broken column of sparks under it, widening towards the viewer.
            float fromMoon = x - moonX;
            float spread2 = 0.006f + 0.05f * depth / canvas.height;
            float column = std::exp(-fromMoon * fromMoon / (spread2 * spread2));
            float spark = SmoothStep(0.62f, 0.9f, ValueNoise(px * 0.09f, py * 0.8f, 1900u));
            float glitter = column * spark * 0.3f;
            c.r += glitter * 0.75f;
            c.g += glitter * 0.82f;
            c.b += glitter * 0.95f;
            // A faint line of light where the water meets the far shore.
            c = MixColour(c, {0.2f, 0.25f, 0.38f}, std::exp(-depth / 1.5f) * 0.5f);
            float* p = &canvas.rgb[at * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

void PaintBackdrop(Canvas& canvas) {
    int width = std::min(canvas.width, maxWidth);
    PlacePines();
    FillColumns(width);
    for (int py = 0; py < canvas.height; ++py) {
        float y = 1.0f - (py + 0.5f) / canvas.height;
        for (int px = 0; px < width; ++px) {
            float x = (px + 0.5f) * aspect / width;
            Colour c = SkyAt(x, y);
            Colour a = AuroraAt(px, x, y);
            Colour m = MoonAt(x, y);
            float* p = &canvas.rgb[(static_cast<size_t>(py) * canvas.width + px) * 3];
            p[0] += c.r + a.r + m.r;
            p[1] += c.g + a.g + m.g;
            p[2] += c.b + a.b + m.b;
        }
    }
    AddStars(canvas);
    std::vector<unsigned char> water(static_cast<size_t>(canvas.width) * canvas.height, 0);
    PaintMountains(canvas, width, water);
    PaintShorePines(canvas, width);
    PaintLake(canvas, width, water);
}
