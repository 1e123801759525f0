// Canvases, the painters' random source, value noise and JPEG output.
#include "tools/picturegen/canvas.h"

#include <cmath>
#include <cstdio>
#include <turbojpeg.h>

// Holds pictures as rows of float RGB, top row first, which painters add light to, blur in place
// and finally write out as JPEG. Values may pass 1 while painting; clamping waits until the save.
// Two sources of randomness are kept apart: a sequential generator with shared state, which must
// be reseeded to repeat a sequence, and a stateless point hash that feeds both the noise and the
// dither, so those depend only on their arguments.
static uint32_t paintRandomState = 2463534242u;

Canvas MakeCanvas(int width, int height) {
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.rgb.assign(static_cast<size_t>(width) * height * 3, 0.0f);
    return canvas;
}

// Light adds up without a ceiling, and points off the canvas are dropped, so callers can loop over
// a box that overhangs the edge.
void AddPixel(Canvas& canvas, int x, int y, Colour colour, float weight) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height)
        return;
    float* p = &canvas.rgb[(static_cast<size_t>(y) * canvas.width + x) * 3];
    p[0] += colour.r * weight;
    p[1] += colour.g * weight;
    p[2] += colour.b * weight;
}

// One pass of the blur along rows (stride 3) or columns (stride 3 * width).
static void BlurLines(Canvas& canvas, const std::vector<float>& kernel, bool alongRows) {
    const int radius = static_cast<int>(kernel.size()) / 2;
    const int length = alongRows ? canvas.width : canvas.height;
    const int lines = alongRows ? canvas.height : canvas.width;
    const size_t step = alongRows ? 3 : static_cast<size_t>(canvas.width) * 3;
    // The line is copied first because results overwrite the canvas, and later pixels still need
    // their neighbours' unblurred values.
    std::vector<float> line(static_cast<size_t>(length) * 3);
    for (int l = 0; l < lines; ++l) {
        float* first = &canvas.rgb[alongRows ? static_cast<size_t>(l) * canvas.width * 3 : l * 3];
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 3; ++c)
                line[i * 3 + c] = first[i * step + c];
        for (int i = 0; i < length; ++i) {
            float sum[3] = {0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                // Past either end the border pixel repeats, which keeps the edges from darkening.
                const int j = i + k < 0 ? 0 : (i + k >= length ? length - 1 : i + k);
                for (int c = 0; c < 3; ++c)
                    sum[c] += line[j * 3 + c] * kernel[k + radius];
            }
            for (int c = 0; c < 3; ++c)
                first[i * step + c] = sum[c];
        }
    }
}

// A Gaussian splits into a row pass and a column pass, far cheaper than a square kernel. It is cut
// at three sigma, so sigma 2 gives radius 6 and 13 weights. Sigma must be above zero.
void BlurCanvas(Canvas& canvas, float sigma) {
    const int radius = static_cast<int>(std::ceil(sigma * 3.0f));
    std::vector<float> kernel(static_cast<size_t>(radius) * 2 + 1);
    float total = 0.0f;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[k + radius] = std::exp(-0.5f * k * k / (sigma * sigma));
    // Weights summing to 1 keep the overall brightness unchanged.
    for (float& weight : kernel)
        weight /= total;
    BlurLines(canvas, kernel, true);
    BlurLines(canvas, kernel, false);
}

static uint32_t HashPoint(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^
                 static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

bool SaveCanvas(const Canvas& canvas, const char* path, int quality, bool sharpChroma) {
    // Triangular dither of one step keeps the smooth gradients free of bands.
    std::vector<unsigned char> bytes(canvas.rgb.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t h = HashPoint(static_cast<int>(i), 7, 0xD17E5u);
        // Adding two 16-bit halves gives a triangular spread from -1 to just under 1, halved
        // below: 0.5 becomes 127.5 and lands on 127 or 128. Values at or below zero skip it, so
        // black stays free of speckle.
        float dither = ((h & 0xFFFF) + (h >> 16)) / 65536.0f - 1.0f;
        float v = canvas.rgb[i];
        float level = v <= 0.0f ? 0.0f : Clamp(v, 0.0f, 1.0f) * 255.0f + dither * 0.5f;
        long q = std::lround(level);
        bytes[i] = static_cast<unsigned char>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }
    tjhandle handle = tjInitCompress();
    if (!handle)
        return false;
    // A null buffer lets the library allocate the output, hence tjFree below.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    int status =
        tjCompress2(handle, bytes.data(), canvas.width, 0, canvas.height, TJPF_RGB, &jpeg,
                    &jpegSize, sharpChroma ? TJSAMP_444 : TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    bool written = false;
    if (status == 0) {
        FILE* file = std::fopen(path, "wb");
        if (file) {
            written = std::fwrite(jpeg, 1, jpegSize, file) == jpegSize;
            // Closing comes first in the test so the file is closed even after a short write; a
            // failed final flush also counts as failure.
            written = std::fclose(file) == 0 && written;
        }
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return written;
}

void SeedPaintRandom(uint32_t seed) {
    // Xorshift would stay at zero forever, so a zero seed becomes 1.
    paintRandomState = seed ? seed : 1u;
}

float PaintRandom() {
    paintRandomState ^= paintRandomState << 13;
    paintRandomState ^= paintRandomState >> 17;
    paintRandomState ^= paintRandomState << 5;
    // The top 24 bits fit a float exactly, keeping the result below 1.
    return (paintRandomState >> 8) / 16777216.0f;
}

float ValueNoise(float x, float y, uint32_t seed) {
    // Floor, unlike a cast, rounds negatives down: -0.25 falls in cell -1 at 0.75, so the noise is
    // continuous across zero.
    float fx = std::floor(x);
    float fy = std::floor(y);
    int ix = static_cast<int>(fx);
    int iy = static_cast<int>(fy);
    float tx = x - fx;
    float ty = y - fy;
    // This fade has zero slope and curvature at both ends, hiding creases between cells.
    tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
    ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
    auto corner = [&](int dx, int dy) {
        return (HashPoint(ix + dx, iy + dy, seed) >> 8) / 16777216.0f;
    };
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

float FractalNoise(float x, float y, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += ValueNoise(x, y, seed + i * 101u) * amplitude;
        total += amplitude;
        // The offsets and the changing seed keep the octaves' lattices from lining up.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes, 0.875 for three octaves, keeps the range at 0 to 1;
    // octaves must be at least 1.
    return sum / total;
}

// The edges must differ; a quarter of the way gives about 0.156.
float SmoothStep(float edge0, float edge1, float x) {
    float t = Clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

Colour MixColour(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float Clamp(float x, float lo, float hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

// Signed distance to a thick line, negative inside: the nearest point on the axis is found, then
// the half-width interpolated there is subtracted. From (0,0) to (10,0) with widths 2 and 4, point
// (5,5) gives 5 - 3 = 2. The ends must not coincide.
float TaperedSegment(float px, float py, float ax, float ay, float bx, float by, float w0,
                     float w1) {
    float dx = bx - ax, dy = by - ay;
    float t = Clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    float ex = px - ax - dx * t, ey = py - ay - dy * t;
    return std::sqrt(ex * ex + ey * ey) - (w0 + (w1 - w0) * t);
}
