// icongen <data dir> <icon dir> <size>...: makes the program's icon from the logo pictures, one
// PNG of size x size pixels per size, written to <icon dir>/<size>x<size>/apps/frostlume.png.
//
// The demo draws its logo in two layers: the mask (8.jpg) multiplies the scene, the colour
// picture (7.jpg) is added on top, so a pixel of the scene s becomes s * m + c. An icon with
// opacity a and colour C drawn over s gives s * (1 - a) + C * a, so a = 1 - m and, in
// premultiplied form, C * a = c (clamped to a, as no opaque pixel is brighter than white). The
// logo is fitted into a square, centred, and each size is an area average of the premultiplied
// pixels. The same pictures give the same bytes every build.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Premultiplied RGBA in 0..1, row by row from the top.
struct Square {
    int side = 0;
    std::vector<float> rgba;
};

static bool ReadJpeg(const std::string& path, Picture* picture) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "icongen: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    bool ok = decoder && !bytes.empty() &&
              tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &picture->width,
                                  &picture->height, &subsampling, &colourspace) == 0;
    if (ok) {
        picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
        ok = tjDecompress2(decoder, bytes.data(), bytes.size(), picture->rgb.data(), picture->width,
                           0, picture->height, TJPF_RGB, 0) == 0;
    }
    if (decoder)
        tjDestroy(decoder);
    if (!ok)
        std::fprintf(stderr, "icongen: %s is not a picture icongen can read\n", path.c_str());
    return ok;
}

// The logo as seen over any background, centred in a transparent square.
static Square ComposeLogo(const Picture& colour, const Picture& mask) {
    Square square;
    square.side = colour.width > colour.height ? colour.width : colour.height;
    square.rgba.assign(static_cast<size_t>(square.side) * square.side * 4, 0.0f);
    const int left = (square.side - colour.width) / 2;
    const int top = (square.side - colour.height) / 2;
    for (int y = 0; y < colour.height; ++y)
        for (int x = 0; x < colour.width; ++x) {
            const unsigned char* c = &colour.rgb[(static_cast<size_t>(y) * colour.width + x) * 3];
            const unsigned char* m = &mask.rgb[(static_cast<size_t>(y) * mask.width + x) * 3];
            const float maskLevel = (m[0] + m[1] + m[2]) / (3.0f * 255.0f);
            float alpha = 1.0f - maskLevel;
            if (alpha < 4.0f / 255.0f) // the mask's white, give or take the JPEG's noise
                alpha = 0.0f;
            float* out = &square.rgba[(static_cast<size_t>(y + top) * square.side + x + left) * 4];
            for (int k = 0; k < 3; ++k)
                out[k] = std::fmin(c[k] / 255.0f, alpha);
            out[3] = alpha;
        }
    return square;
}

// Area average of the square down (or up) to side x side: each output pixel is the mean of the
// source area it covers, partial source pixels weighted by their covered fraction.
static Square Resample(const Square& source, int side) {
    const double scale = static_cast<double>(source.side) / side;
    // Per output column (and row, the same) the covering source pixels and their weights.
    std::vector<std::vector<std::pair<int, double>>> spans(side);
    for (int i = 0; i < side; ++i) {
        const double from = i * scale, to = (i + 1) * scale;
        for (int s = static_cast<int>(from); s < source.side && s < to; ++s) {
            const double weight = std::fmin(to, s + 1.0) - std::fmax(from, static_cast<double>(s));
            if (weight > 0.0)
                spans[i].push_back({s, weight / scale});
        }
    }
    Square out;
    out.side = side;
    out.rgba.assign(static_cast<size_t>(side) * side * 4, 0.0f);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (const auto& [sy, wy] : spans[y])
                for (const auto& [sx, wx] : spans[x]) {
                    const float* p = &source.rgba[(static_cast<size_t>(sy) * source.side + sx) * 4];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += p[k] * wy * wx;
                }
            for (int k = 0; k < 4; ++k)
                out.rgba[(static_cast<size_t>(y) * side + x) * 4 + k] = static_cast<float>(sum[k]);
        }
    return out;
}

// Writes straight (not premultiplied) 8-bit RGBA.
static bool WritePng(const std::string& path, const Square& square) {
    std::vector<unsigned char> bytes(static_cast<size_t>(square.side) * square.side * 4);
    for (size_t i = 0; i < bytes.size() / 4; ++i) {
        const float alpha = square.rgba[i * 4 + 3];
        for (int k = 0; k < 3; ++k) {
            const float straight =
                alpha > 0.0f ? std::fmin(square.rgba[i * 4 + k] / alpha, 1.0f) : 0;
            bytes[i * 4 + k] = static_cast<unsigned char>(std::lround(straight * 255.0f));
        }
        bytes[i * 4 + 3] = static_cast<unsigned char>(std::lround(std::fmin(alpha, 1.0f) * 255.0f));
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(square.side);
    image.height = static_cast<png_uint_32>(square.side);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        std::fprintf(stderr, "icongen: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

static void MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: icongen <data dir> <icon dir> <size>...\n");
        return 2;
    }
    Picture colour, mask;
    if (!ReadJpeg(std::string(argv[1]) + "/7.jpg", &colour) ||
        !ReadJpeg(std::string(argv[1]) + "/8.jpg", &mask))
        return 1;
    if (colour.width != mask.width || colour.height != mask.height) {
        std::fprintf(stderr, "icongen: the logo's colour picture and mask differ in size\n");
        return 1;
    }
    const Square logo = ComposeLogo(colour, mask);
    for (int i = 3; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side < 1 || side > 1024) {
            std::fprintf(stderr, "icongen: bad size %s\n", argv[i]);
            return 2;
        }
        const std::string folder = std::string(argv[2]) + "/" + argv[i] + "x" + argv[i] + "/apps";
        MakeFolders(folder);
        if (!WritePng(folder + "/frostlume.png", Resample(logo, side)))
            return 1;
    }
    return 0;
}
