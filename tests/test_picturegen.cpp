// The generated picture set in data/: sizes, black flake borders, a logo whose two layers match,
// and the same bytes on every generation.
#include "platform/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Picture {
    PictureImage image{};
    Picture(const Picture&) = delete;
    explicit Picture(int number) {
        std::string path = "data/" + std::to_string(number) + ".jpg";
        if (!DecodePictureFile(path.c_str(), &image))
            image = {};
    }
    ~Picture() {
        if (image.pixels)
            FreePicture(&image);
    }
    // Largest channel of pixel (x, y), y counted from the top row.
    int Peak(int x, int y) const {
        const uint8_t* p =
            &image.pixels[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4];
        return std::max(p[0], std::max(p[1], p[2]));
    }
    int Least(int x, int y) const {
        const uint8_t* p =
            &image.pixels[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4];
        return std::min(p[0], std::min(p[1], p[2]));
    }
};

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Pictures, DecodeAtTheirPowerOfTwoSizes) {
    struct Case {
        int number, width, height;
    };
    const Case cases[] = {{1, 1024, 1024}, {2, 128, 128}, {3, 128, 128}, {4, 128, 128},
                          {5, 256, 256},   {6, 256, 256}, {7, 256, 256}, {8, 256, 256}};
    for (const Case& c : cases) {
        Picture picture(c.number);
        ASSERT_NE(picture.image.pixels, nullptr) << c.number << ".jpg does not decode";
        EXPECT_EQ(picture.image.width, c.width) << c.number;
        EXPECT_EQ(picture.image.height, c.height) << c.number;
        EXPECT_TRUE(IsPowerOfTwo(picture.image.width) && IsPowerOfTwo(picture.image.height));
    }
}

// Flakes are added onto the scene, so any light at a sprite's edge shows the square.
TEST(Pictures, FlakesShineInTheMiddleAndAreBlackAtTheEdges) {
    for (int number = 2; number <= 4; ++number) {
        Picture flake(number);
        ASSERT_NE(flake.image.pixels, nullptr);
        int w = flake.image.width, h = flake.image.height;
        int edgePeak = 0;
        for (int i = 0; i < w; ++i)
            for (int band = 0; band < 4; ++band)
                edgePeak =
                    std::max({edgePeak, flake.Peak(i, band), flake.Peak(i, h - 1 - band),
                              flake.Peak(band, i * h / w), flake.Peak(w - 1 - band, i * h / w)});
        EXPECT_LE(edgePeak, 6) << number << ".jpg";
        EXPECT_GE(flake.Peak(w / 2, h / 2), 200) << number << ".jpg";
    }
}

// Under the logo quad the scene is multiplied by the mask and the colour is added: colour where
// the mask lets the scene through would wash it out, and the edges must leave the scene alone.
TEST(Pictures, LogoColourAndMaskMatch) {
    Picture colour(7), mask(8);
    ASSERT_NE(colour.image.pixels, nullptr);
    ASSERT_NE(mask.image.pixels, nullptr);
    ASSERT_EQ(colour.image.width, mask.image.width);
    ASSERT_EQ(colour.image.height, mask.image.height);
    int w = mask.image.width, h = mask.image.height;
    int colourUnderWhite = 0, brightOverScene = 0, blanked = 0, edgeMaskLeast = 255, edgeColour = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (mask.Least(x, y) >= 250)
                colourUnderWhite = std::max(colourUnderWhite, colour.Peak(x, y));
            if (colour.Peak(x, y) >= 100 && mask.Peak(x, y) >= 64)
                ++brightOverScene;
            if (mask.Peak(x, y) <= 8)
                ++blanked;
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) {
                edgeMaskLeast = std::min(edgeMaskLeast, mask.Least(x, y));
                edgeColour = std::max(edgeColour, colour.Peak(x, y));
            }
        }
    }
    EXPECT_LE(colourUnderWhite, 10);
    EXPECT_EQ(brightOverScene, 0);
    EXPECT_GE(blanked, w * h / 20) << "the mask blanks almost nothing: no logo";
    EXPECT_GE(edgeMaskLeast, 250);
    EXPECT_LE(edgeColour, 6);
}

// The logo fills its picture, and the mask marks exactly the logo: every pixel it blanks lies
// within two pixels of the logo's colour, so it cuts no dark shapes of its own into the scene.
TEST(Pictures, LogoFillsItsPictureAndTheMaskMarksExactlyTheLogo) {
    Picture colour(7), mask(8);
    ASSERT_NE(colour.image.pixels, nullptr);
    ASSERT_NE(mask.image.pixels, nullptr);
    int w = mask.image.width, h = mask.image.height;
    long logo = 0, stray = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (mask.Peak(x, y) < 128)
                ++logo;
            if (mask.Peak(x, y) > 64)
                continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h && colour.Peak(nx, ny) >= 24;
                }
            stray += !near;
        }
    }
    double coverage = static_cast<double>(logo) / (static_cast<double>(w) * h);
    std::printf("the mask marks %.1f %% of the logo picture as logo; %ld blanked pixels lie "
                "away from the logo's colour\n",
                100.0 * coverage, stray);
    EXPECT_GE(coverage, 0.5);
    EXPECT_EQ(stray, 0);
}

TEST(Pictures, GenerationIsDeterministic) {
    char folder[] = "/tmp/frostlume-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string command = std::string(PICTUREGEN) + " " + folder;
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int number = 1; number <= 8; ++number) {
        std::string name = std::to_string(number) + ".jpg";
        std::string fresh = ReadBytes(std::string(folder) + "/" + name);
        EXPECT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == ReadBytes("data/" + name)) << name << " differs between generations";
        std::remove((std::string(folder) + "/" + name).c_str());
    }
    rmdir(folder);
}

} // namespace
