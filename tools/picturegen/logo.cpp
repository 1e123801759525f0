// Logo painter: a hexagonal medallion of dark ice with a gold rim that fills the logo, a gold
// snowflake emblem in its upper half and the word, set in a bold serif, on a ribbon across its
// lower half that reaches the picture's sides. The word is bevelled ice-chrome with a gold rim and
// a dark outline; the emblem is bevelled gold. Everything is laid out in on-screen pixels of the
// 136 x 116 logo quad, shaded on a grid four times finer than the canvas and boxed down, so the
// square canvases look right when stretched. The mask is black exactly where the logo is.
#include "tools/picturegen/logo.h"

#include "platform/linux/font_file_fc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H

static const char logoWord[] = "Frostlume";
static const char fontName[] = "Liberation Serif:bold";
static const float quadWidth = 136.0f; // the logo quad on screen, in pixels
static const float quadHeight = 116.0f;
static const int superSampling = 4; // fine grid cells per canvas pixel along each axis

// Layout, in screen pixels from the quad's top left corner. The lowest 4 pixels are always cut
// off and the jitter moves the logo up to 3.4 pixels right or up, so nothing is placed near them.
static const float centreX = 68.0f;
static const float medallionY = 56.0f;      // centre of the medallion
static const float medallionRadius = 61.0f; // centre to corner; the flat sides are top and bottom
static const float medallionRim = 2.6f;     // its gold rim
static const float emblemY = 35.0f;
static const float emblemRadius = 25.0f;
static const float wordInk = 124.0f; // width of the word's ink
static const float wordBaseline = 88.0f;
static const float ribbonY = 79.5f; // centre line of the ribbon behind the word
static const float ribbonHalf = 15.5f;
static const float ribbonLeft = 3.5f;
static const float ribbonRight = 132.5f;

// Shading widths, in screen pixels.
static const float rimWidth = 1.4f;     // gold rim around the letters
static const float outlineWidth = 1.2f; // dark outline round the rim
static const float bevelWidth = 1.3f;   // bevel just inside every edge

static const float infinity = 1e20f;

struct Grid {
    int size = 0;    // cells per side
    float cellX = 0; // screen pixels per cell
    float cellY = 0;
    std::vector<float> value;
    float& At(int x, int y) { return value[static_cast<size_t>(y) * size + x]; }
    float At(int x, int y) const { return value[static_cast<size_t>(y) * size + x]; }
};

static Grid MakeGrid(int size) {
    Grid grid;
    grid.size = size;
    grid.cellX = quadWidth / size;
    grid.cellY = quadHeight / size;
    grid.value.assign(static_cast<size_t>(size) * size, 0.0f);
    return grid;
}

// Sets the face to an em of em screen pixels, expressed in grid cells along each axis.
static bool SizeFace(FT_Face face, const Grid& grid, float em) {
    FT_F26Dot6 width = static_cast<FT_F26Dot6>(std::lround(em / grid.cellX * 64.0f));
    FT_F26Dot6 height = static_cast<FT_F26Dot6>(std::lround(em / grid.cellY * 64.0f));
    return FT_Set_Char_Size(face, width, height, 72, 72) == 0;
}

// Sets the word with its pen starting at (penX, baseline) in grid cells. Adds the coverage into
// cover when given; returns the ink's left and right edges in cells.
static bool SetWord(FT_Face face, float penX, float baseline, Grid* cover, float& inkLeft,
                    float& inkRight) {
    inkLeft = infinity;
    inkRight = -infinity;
    FT_UInt previous = 0;
    float pen = penX;
    for (const char* c = logoWord; *c; ++c) {
        FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0)
                pen += kern.x / 64.0f;
        }
        previous = glyph;
        // Whole-cell pen positions keep the bitmaps on the grid; at four cells a pixel that is
        // fine.
        float origin = std::floor(pen + 0.5f);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            return false;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        int left = static_cast<int>(origin) + slot->bitmap_left;
        int top = static_cast<int>(std::floor(baseline + 0.5f)) - slot->bitmap_top;
        if (bitmap.width > 0) {
            inkLeft = std::min(inkLeft, static_cast<float>(left));
            inkRight =
                std::max(inkRight, static_cast<float>(left + static_cast<int>(bitmap.width)));
        }
        if (cover) {
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                    if (x < 0 || y < 0 || x >= cover->size || y >= cover->size)
                        continue;
                    float v = bitmap.buffer[row * bitmap.pitch + col] / 255.0f;
                    cover->At(x, y) = std::min(cover->At(x, y) + v, 1.0f);
                }
            }
        }
        pen += slot->advance.x / 64.0f;
    }
    return inkRight > inkLeft;
}

// Renders the word's coverage into the grid, its ink wordInk pixels wide, centred, on wordBaseline.
static bool RenderWord(Grid& cover) {
    char file[4096];
    int index = 0;
    if (!FindNamedFontFile(fontName, file, sizeof file, &index)) {
        std::fprintf(stderr, "picturegen: no font found for \"%s\"\n", fontName);
        return false;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face;
    bool ok = FT_New_Face(library, file, index, &face) == 0;
    if (!ok)
        std::fprintf(stderr, "picturegen: cannot load the font %s\n", file);
    float baseline = wordBaseline / cover.cellY;
    float left = 0, right = 0;
    // Measure at a trial size, then scale the em so the ink has the wanted width.
    float em = 30.0f;
    ok = ok && SizeFace(face, cover, em) && SetWord(face, 0.0f, baseline, nullptr, left, right);
    if (ok) {
        em *= wordInk / ((right - left) * cover.cellX);
        ok = SizeFace(face, cover, em) && SetWord(face, 0.0f, baseline, nullptr, left, right);
    }
    if (ok) {
        float penX = centreX / cover.cellX - (left + right) * 0.5f;
        ok = SetWord(face, penX, baseline, &cover, left, right);
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// One pass of the exact squared distance transform along a line of n samples spaced step apart.
static void DistancePass(const double* f, int n, double step, double* d, int* v, double* z) {
    int k = 0;
    v[0] = 0;
    z[0] = -infinity;
    z[1] = infinity;
    for (int q = 1; q < n; ++q) {
        double xq = q * step;
        double s;
        for (;;) {
            double xv = v[k] * step;
            s = ((f[q] + xq * xq) - (f[v[k]] + xv * xv)) / (2.0 * (xq - xv));
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = infinity;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q * step)
            ++k;
        double dx = (q - v[k]) * step;
        d[q] = dx * dx + f[v[k]];
    }
}

// Distance in screen pixels from each cell to the nearest cell where inside() differs from
// wanted; zero on those cells.
static Grid DistanceTo(const Grid& cover, bool wanted) {
    int n = cover.size;
    std::vector<double> field(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < field.size(); ++i)
        field[i] = ((cover.value[i] >= 0.5f) == wanted) ? 0.0 : infinity;
    std::vector<double> line(n), result(n), z(n + 1);
    std::vector<int> v(n);
    for (int y = 0; y < n; ++y) {
        DistancePass(&field[static_cast<size_t>(y) * n], n, cover.cellX, result.data(), v.data(),
                     z.data());
        std::copy(result.begin(), result.end(), field.begin() + static_cast<size_t>(y) * n);
    }
    Grid distance = MakeGrid(n);
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y)
            line[y] = field[static_cast<size_t>(y) * n + x];
        DistancePass(line.data(), n, cover.cellY, result.data(), v.data(), z.data());
        for (int y = 0; y < n; ++y)
            distance.At(x, y) = static_cast<float>(std::sqrt(result[y]));
    }
    return distance;
}

// Signed distance to the word's outline, negative inside, in screen pixels.
static Grid SignedWordDistance(const Grid& cover) {
    Grid toInk = DistanceTo(cover, true);
    Grid toPaper = DistanceTo(cover, false);
    Grid signedDistance = MakeGrid(cover.size);
    float half = 0.5f * std::min(cover.cellX, cover.cellY);
    for (size_t i = 0; i < signedDistance.value.size(); ++i)
        signedDistance.value[i] =
            cover.value[i] >= 0.5f ? half - toPaper.value[i] : toInk.value[i] - half;
    return signedDistance;
}

// A six-armed snowflake, one arm pointing straight up; (x, y) relative to its centre.
static float EmblemDistance(float x, float y) {
    const float pi = 3.14159265f;
    float r = std::sqrt(x * x + y * y);
    // Fold into the half wedge beside the upward arm; the arm then runs along +a.
    float angle = std::atan2(x, -y);
    float sector = pi / 3.0f;
    angle = std::fmod(angle + 2.0f * pi, sector);
    if (angle > sector * 0.5f)
        angle = sector - angle;
    float a = r * std::cos(angle), b = r * std::sin(angle);
    float radius = emblemRadius;
    float d = TaperedSegment(a, b, 5.0f, 0.0f, radius - 2.5f, 0.0f, 1.9f, 0.9f);
    // Tip: a small diamond.
    d = std::min(d, (std::fabs(a - (radius - 2.2f)) * 0.8f + std::fabs(b) * 1.6f - 2.0f) * 0.6f);
    // Side branches at 60 degrees, the lower ones longer.
    static const float at[3] = {0.36f, 0.56f, 0.74f};
    static const float length[3] = {0.34f, 0.27f, 0.16f};
    for (int i = 0; i < 3; ++i) {
        float ba = at[i] * radius, len = length[i] * radius;
        d = std::min(d,
                     TaperedSegment(a, b, ba, 0.0f, ba + 0.5f * len, 0.8660254f * len, 1.2f, 0.6f));
    }
    // A hexagonal ring round the heart, its corners on the arms, and a round heart.
    float hex = a * 0.8660254f + std::fabs(b) * 0.5f;
    d = std::min(d, std::fabs(hex - 5.2f) - 0.9f);
    d = std::min(d, r - 2.2f);
    return d;
}

// Signed distance to the medallion, a hexagon with flat top and bottom; (x, y) from its centre.
static float MedallionDistance(float x, float y) {
    float apothem = medallionRadius * 0.8660254f;
    float ax = std::fabs(x), ay = std::fabs(y);
    return std::max(ay, ax * 0.8660254f + ay * 0.5f) - apothem;
}

// Signed distance to the ribbon, a band across the picture whose ends are cut in a V.
static float RibbonDistance(float x, float y) {
    float across = std::fabs(y - ribbonY);
    float notch = 6.0f * (1.0f - Clamp(across / ribbonHalf, 0.0f, 1.0f));
    float dx = std::max(ribbonLeft + notch - x, x - ribbonRight + notch);
    return std::max(dx, across - ribbonHalf);
}

// Light from the upper left, in front; n in screen axes (x right, y down, z towards the viewer).
static float Lighting(float nx, float ny, float nz) {
    const float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    float lambert = (nx * lx + ny * ly + nz * lz) / (std::sqrt(nx * nx + ny * ny + nz * nz) * lz);
    return Clamp(lambert, 0.25f, 2.0f);
}

// Normal of a bevelled edge: inside within width of the outline the surface leans outwards.
static void BevelNormal(float d, float gx, float gy, float width, float& nx, float& ny) {
    float lean = d > -width ? 1.6f * (1.0f - (-d) / width) + 0.4f : 0.0f;
    nx = gx * lean;
    ny = gy * lean;
}

static Colour Scale(Colour c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}

// Ice chrome: a bright sky above a sharp horizon, deep blue brightening to cyan below it.
static Colour IceAt(float v) {
    const float horizon = 0.55f;
    Colour c = v < horizon ? MixColour({1.0f, 1.0f, 1.0f}, {0.62f, 0.82f, 1.0f}, v / horizon)
                           : MixColour({0.08f, 0.2f, 0.55f}, {0.5f, 0.82f, 1.0f},
                                       (v - horizon) / (1.0f - horizon));
    float line = std::exp(-(v - horizon) * (v - horizon) / 0.0015f);
    return MixColour(c, {0.85f, 0.95f, 1.0f}, line * 0.6f);
}

static Colour GoldAt(float v) {
    v = Clamp(v, 0.0f, 1.0f);
    return v < 0.5f ? MixColour({1.0f, 0.95f, 0.7f}, {1.0f, 0.74f, 0.28f}, v * 2.0f)
                    : MixColour({1.0f, 0.74f, 0.28f}, {0.62f, 0.34f, 0.08f}, v * 2.0f - 1.0f);
}

// Gradient of a grid by central differences, in units per screen pixel.
static void GradientAt(const Grid& g, int x, int y, float& gx, float& gy) {
    int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, g.size - 1);
    int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, g.size - 1);
    gx = (g.At(x1, y) - g.At(x0, y)) / ((x1 - x0) * g.cellX);
    gy = (g.At(x, y1) - g.At(x, y0)) / ((y1 - y0) * g.cellY);
}

// Facet of the medallion: six faces leaning outwards from its centre, each lit by its own angle.
static Colour MedallionShade(float x, float y, float d) {
    float angle = std::atan2(y, x);
    float sector = std::floor(angle / 1.0471976f + 0.5f) * 1.0471976f;
    float lean = 0.35f + 0.25f * Clamp(std::sqrt(x * x + y * y) / medallionRadius, 0.0f, 1.0f);
    float light = Lighting(std::cos(sector) * lean, std::sin(sector) * lean, 1.0f);
    Colour c = {0.03f + 0.04f * light, 0.07f + 0.1f * light, 0.18f + 0.24f * light};
    // A faint frost pattern and a cold glow round the emblem.
    float frost = FractalNoise(x * 0.15f, y * 0.15f, 3, 4100u);
    float glow =
        std::exp(-((x) * (x) + (y + medallionY - emblemY) * (y + medallionY - emblemY)) / 900.0f);
    c.r += 0.03f * frost + 0.08f * glow;
    c.g += 0.06f * frost + 0.2f * glow;
    c.b += 0.1f * frost + 0.35f * glow;
    // The gold rim, bevelled, with a dark groove inside it.
    if (d > -0.7f) {
        c = {0.0f, 0.0f, 0.0f}; // a dark edge keeps the gold off the scene beyond it
    } else if (d > -medallionRim) {
        float nx = x * 0.02f, ny = y * 0.02f;
        float v = Clamp((y + medallionRadius) / (2.0f * medallionRadius), 0.0f, 1.0f);
        Colour gold = Scale(GoldAt(v), Lighting(nx, ny, 1.0f));
        c = MixColour(gold, {1.0f, 0.98f, 0.9f}, SmoothStep(1.35f, 1.9f, Lighting(nx, ny, 1.0f)));
    } else if (d > -medallionRim - 0.8f) {
        c = Scale(c, 0.35f);
    }
    return c;
}

bool PaintLogo(Canvas& colour, Canvas& mask) {
    int n = colour.width * superSampling;
    Grid cover = MakeGrid(n);
    if (!RenderWord(cover))
        return false;
    Grid word = SignedWordDistance(cover);
    Grid gold = MakeGrid(n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float sx = (x + 0.5f) * gold.cellX, sy = (y + 0.5f) * gold.cellY;
            gold.At(x, y) = EmblemDistance(sx - centreX, sy - emblemY);
        }
    }
    // The chrome's horizon is placed by the tallest letter's top.
    int topRow = n;
    for (size_t i = 0; i < cover.value.size() && topRow == n; ++i)
        if (cover.value[i] >= 0.5f)
            topRow = static_cast<int>(i / n);
    float capTop = topRow * cover.cellY;
    float weight = 1.0f / (superSampling * superSampling);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float sx = (x + 0.5f) * gold.cellX, sy = (y + 0.5f) * gold.cellY;
            float dw = word.At(x, y), dg = gold.At(x, y);
            float dm = MedallionDistance(sx - centreX, sy - medallionY);
            float dr = RibbonDistance(sx, sy);
            bool inside = dm < 0.0f || dr < 0.0f || dg < 0.0f || dw < rimWidth + outlineWidth;
            if (!inside) {
                AddPixel(mask, x / superSampling, y / superSampling, {1.0f, 1.0f, 1.0f}, weight);
                continue;
            }
            Colour c = {0, 0, 0};
            if (dm < 0.0f)
                c = MedallionShade(sx - centreX, sy - medallionY, dm);
            if (dr < 0.0f) {
                // The ribbon: deep night blue between two gold threads.
                float edge = -dr;
                c = {0.03f, 0.06f, 0.16f};
                if (edge < 0.7f)
                    c = {0.0f, 0.0f, 0.0f};
                else if (edge < 1.8f)
                    c = Scale(GoldAt(0.3f), 0.95f);
                else if (edge < 2.4f)
                    c = {0.02f, 0.04f, 0.1f};
            }
            float gx, gy, nx, ny;
            if (dw < 0.0f) {
                // The letters: ice chrome, bevelled.
                GradientAt(word, x, y, gx, gy);
                BevelNormal(dw, gx, gy, bevelWidth, nx, ny);
                float light = Lighting(nx, ny, 1.0f);
                float v = (sy - capTop) / (wordBaseline - capTop);
                c = Scale(IceAt(v), light);
                float shine = SmoothStep(1.3f, 1.9f, light);
                c = MixColour(c, {1.0f, 1.0f, 1.0f}, shine);
            } else if (dw < rimWidth) {
                // The letters' rim: gold, ridged.
                GradientAt(word, x, y, gx, gy);
                float slope = std::cos(3.14159265f * dw / rimWidth) * 1.3f;
                nx = -gx * slope;
                ny = -gy * slope;
                float v = (sy - capTop) / (wordBaseline - capTop);
                float light = Lighting(nx, ny, 1.0f);
                c = Scale(GoldAt(v), light);
                c = MixColour(c, {1.0f, 0.98f, 0.9f}, SmoothStep(1.35f, 1.9f, light));
            } else if (dw < rimWidth + outlineWidth) {
                c = {0.0f, 0.0f, 0.0f}; // the dark outline parts the word from what lies behind it
            } else if (dg < 0.0f) {
                // The emblem: gold, bevelled.
                GradientAt(gold, x, y, gx, gy);
                BevelNormal(dg, gx, gy, 1.4f, nx, ny);
                float v = (sy - (emblemY - emblemRadius)) / (2.0f * emblemRadius);
                float light = Lighting(nx, ny, 1.0f);
                c = Scale(GoldAt(v), light);
                c = MixColour(c, {1.0f, 0.98f, 0.9f}, SmoothStep(1.35f, 1.9f, light));
            }
            // The heart of the emblem sparkles.
            float hx = sx - centreX, hy = sy - emblemY;
            float heart = std::exp(-(hx * hx + hy * hy) / 6.0f);
            c = {c.r + 0.9f * heart, c.g + 0.95f * heart, c.b + heart};
            AddPixel(colour, x / superSampling, y / superSampling, c, weight);
        }
    }
    return true;
}
