// The GL layer over OpenGL ES 2 against Mesa's own fixed-function GL: the same pictures drawn
// both ways (gl_layer_draw built plainly and built with the layer) and compared pixel by pixel.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int width = 800, height = 600;
std::string folder; // holds gl/ and es/, made once for the suite

struct GlLayerTest : ::testing::Test {
    static void SetUpTestSuite() {
        char made[] = "/tmp/frostlume-gl-layer-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        folder = made;
        for (const char* part : {"/gl", "/es"})
            ASSERT_EQ(std::system(("mkdir " + folder + part).c_str()), 0);
        ASSERT_EQ(std::system((std::string(DRAW_WITH_GL) + " " + folder + "/gl").c_str()), 0);
        ASSERT_EQ(std::system((std::string(DRAW_WITH_LAYER) + " " + folder + "/es").c_str()), 0);
    }
    static void TearDownTestSuite() {
        if (!folder.empty()) {
            EXPECT_EQ(std::system(("rm -rf " + folder).c_str()), 0);
        }
    }
};

std::vector<unsigned char> ReadPicture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// How far the layer's picture is from Mesa's: the mean difference of the colour values (in
// steps of 1/255), the share of pixels with a value more than 32 steps off, and how many pixels
// of Mesa's picture differ from its corner (a picture that shows nothing compares equal to
// anything).
struct Difference {
    double meanSteps;
    double farShare;
    long drawnPixels;
    long differingPixels;
};

Difference Compare(const std::vector<unsigned char>& gl, const std::vector<unsigned char>& es) {
    Difference d{0.0, 0.0, 0, 0};
    long sum = 0, far = 0;
    for (long pixel = 0; pixel < long(width) * height; ++pixel) {
        int largest = 0;
        bool drawn = false;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(int(gl[pixel * 4 + c]) - int(es[pixel * 4 + c]));
            sum += delta;
            largest = delta > largest ? delta : largest;
            drawn = drawn || gl[pixel * 4 + c] != gl[c];
        }
        far += largest > 32;
        d.differingPixels += largest > 0;
        d.drawnPixels += drawn;
    }
    d.meanSteps = double(sum) / (double(width) * height * 3);
    d.farShare = double(far) / (double(width) * height);
    return d;
}

// Every picture within the browser's goal (a mean of at most one step, at most 0.5 % of pixels
// more than 32 steps off: edges rasterised a little differently); the focused cases, whose
// shapes have few edges, much closer.
TEST_F(GlLayerTest, MatchesMesaFixedFunction) {
    struct Case {
        const char* name;
        double maxMeanSteps;
        double maxFarShare;
    };
    const Case cases[] = {
        {"texgen", 0.25, 0.001},   {"blend", 0.25, 0.001},   {"lists", 0.25, 0.001},
        {"loading", 0.25, 0.001},  {"frame_1", 1.0, 0.005},  {"frame_40", 1.0, 0.005},
        {"frame_150", 1.0, 0.005}, {"letters", 0.25, 0.001},
    };
    for (const Case& c : cases) {
        const auto gl = ReadPicture(folder + "/gl/" + c.name + ".rgba");
        const auto es = ReadPicture(folder + "/es/" + c.name + ".rgba");
        ASSERT_EQ(gl.size(), size_t(width) * height * 4) << c.name;
        ASSERT_EQ(es.size(), gl.size()) << c.name;
        const Difference d = Compare(gl, es);
        std::printf("%-10s mean %.4f/255, %.4f %% of pixels > 32 off, %ld pixels differ (%ld "
                    "drawn)\n",
                    c.name, d.meanSteps, d.farShare * 100.0, d.differingPixels, d.drawnPixels);
        EXPECT_GT(d.drawnPixels, 2000) << c.name;
        EXPECT_LE(d.meanSteps, c.maxMeanSteps) << c.name;
        EXPECT_LE(d.farShare, c.maxFarShare) << c.name;
    }
}

} // namespace
