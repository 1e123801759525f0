/*
 * Rasterises the outline and its triangle mesh into an RGB buffer and saves that as a binary PPM.
 * WriteOutlinePicture sets the size and buffer that the helpers share as file-level state, so they
 * work only after it has done so. Later layers cover earlier ones: filled shape, triangle edges,
 * then contours.
 */
#include "tools/meshgen/picture.h"
#include <algorithm>
#include <cstdio>

static std::vector<unsigned char> pictureRgb;
static int pictureSize;

static void ToPixel(Vec2 p, double& px, double& py) {
    // The picture spans 1.08 units, and y is flipped because rows run downwards. At size 1080 the
    // scale is 1000, so (0, 0.5) lands on pixel (540, 40).
    double scale = pictureSize / 1.08;
    px = pictureSize * 0.5 + p.x * scale;
    py = pictureSize * 0.5 - p.y * scale;
}

static void PutPixel(int x, int y, const unsigned char rgb[3]) {
    if (x < 0 || y < 0 || x >= pictureSize || y >= pictureSize) {
        return;
    }
    std::copy(rgb, rgb + 3, &pictureRgb[(static_cast<size_t>(y) * pictureSize + x) * 3]);
}

static void DrawLine(Vec2 a, Vec2 b, const unsigned char rgb[3]) {
    double ax, ay, bx, by;
    ToPixel(a, ax, ay);
    ToPixel(b, bx, by);
    // Sampling by the longer axis leaves no gaps, and the added 1 prevents division by zero when
    // both ends coincide.
    int steps = static_cast<int>(std::max(std::abs(bx - ax), std::abs(by - ay))) + 1;
    for (int i = 0; i <= steps; i++) {
        double t = static_cast<double>(i) / steps;
        PutPixel(static_cast<int>(ax + t * (bx - ax)), static_cast<int>(ay + t * (by - ay)), rgb);
    }
}

bool WriteOutlinePicture(const char* path, int size, const std::vector<Contour>& contours,
                         const std::vector<Vec2>& points, const std::vector<int>& triangles) {
    pictureSize = size;
    pictureRgb.assign(static_cast<size_t>(size) * size * 3, 0);
    const unsigned char sky[3] = {18, 28, 58}, ice[3] = {170, 205, 240};
    const unsigned char edge[3] = {90, 130, 190}, rim[3] = {255, 255, 255};
    for (int y = 0; y < size; y++) {
        // Even-odd fill along the row through the pixel centres.
        std::vector<double> xs;
        for (const Contour& c : contours) {
            for (size_t i = 0; i < c.size(); i++) {
                double ax, ay, bx, by;
                ToPixel(c[i], ax, ay);
                ToPixel(c[(i + 1) % c.size()], bx, by);
                double yc = y + 0.5;
                // Counting an end on the row as above it makes a shared vertex count once where
                // the outline passes through. Horizontal edges never qualify, so by - ay is not
                // zero.
                if ((ay <= yc) != (by <= yc)) {
                    xs.push_back(ax + (yc - ay) / (by - ay) * (bx - ax));
                }
            }
        }
        std::sort(xs.begin(), xs.end());
        for (int x = 0; x < size; x++) {
            // An odd number of crossings up to the pixel centre means inside. With crossings at
            // 10.2 and 20.7, pixels 10 to 20 are ice and pixel 21 is sky.
            size_t crossings = std::upper_bound(xs.begin(), xs.end(), x + 0.5) - xs.begin();
            PutPixel(x, y, crossings % 2 ? ice : sky);
        }
    }
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        for (int k = 0; k < 3; k++) {
            DrawLine(points[triangles[t + k]], points[triangles[t + (k + 1) % 3]], edge);
        }
    }
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); i++) {
            DrawLine(c[i], c[(i + 1) % c.size()], rim);
        }
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", size, size);
    std::fwrite(pictureRgb.data(), 1, pictureRgb.size(), f);
    return std::fclose(f) == 0;
}
