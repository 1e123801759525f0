// Floating-point RGB canvases, noise and JPEG output shared by the picture painters.
#pragma once
#include <cstdint>
#include <vector>

// An RGB canvas, row 0 at the top, channels 0..1 (values above 1 are clipped on save).
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
};

struct Colour {
    float r, g, b;
};

// Makes a black canvas of the given size.
Canvas MakeCanvas(int width, int height);
// Adds colour times weight to one pixel; pixels outside the canvas are ignored.
void AddPixel(Canvas& canvas, int x, int y, Colour colour, float weight);
// Blurs the canvas with a Gaussian of the given standard deviation in pixels; the rows and columns
// beyond the edges repeat the edge.
void BlurCanvas(Canvas& canvas, float sigma);
// Writes the canvas as a JPEG file (4:4:4 when sharpChroma); false when it cannot be written.
bool SaveCanvas(const Canvas& canvas, const char* path, int quality, bool sharpChroma);

// Seeds the painters' own random source (xorshift32, independent of the demo's).
void SeedPaintRandom(uint32_t seed);
// Next number of the painters' random source, uniform in [0, 1).
float PaintRandom();
// Smooth value noise in [0, 1] at (x, y), repeating never; seed picks the field.
float ValueNoise(float x, float y, uint32_t seed);
// Sum of octaves of value noise, roughly in [0, 1].
float FractalNoise(float x, float y, int octaves, uint32_t seed);

// Hermite step from 0 at edge0 to 1 at edge1.
float SmoothStep(float edge0, float edge1, float x);
// Linear blend of two colours.
Colour MixColour(Colour a, Colour b, float t);
// Clamps x into [lo, hi].
float Clamp(float x, float lo, float hi);
// Distance from (px, py) to the segment a-b minus its half width, tapering from w0 at a to w1 at b.
float TaperedSegment(float px, float py, float ax, float ay, float bx, float by, float w0,
                     float w1);
