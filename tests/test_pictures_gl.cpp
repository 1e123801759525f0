// The picture loader and the loading bar, rendered for real and read back.
#include "app/loading_testing.h"
#include "assets/picture_loader.h"
#include "assets/picture_loader_testing.h"
#include "tests/gl_window.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Encodes a picture given top row first, as pictures are stored, into bytes of a JPEG file.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<Rgb>& topDownPixels) {
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, reinterpret_cast<const unsigned char*>(topDownPixels.data()), width,
                width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
std::vector<uint8_t> QuadrantPicture(int width, int height) {
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool top = y < height / 2, left = x < width / 2;
            pixels[static_cast<size_t>(y) * width + x] =
                top    ? (left ? Rgb{255, 0, 0} : Rgb{0, 255, 0})
                : left ? Rgb{0, 0, 255}
                       : Rgb{255, 255, 255};
        }
    return EncodeJpeg(width, height, pixels);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

struct PictureTest : ::testing::Test {
    std::string home;
    char directory[64] = "/tmp/frostlume-pictures-XXXXXX";
    void SetUp() override {
        ASSERT_TRUE(OpenTestWindow());
        char cwd[4096];
        home = getcwd(cwd, sizeof cwd);
        ASSERT_NE(mkdtemp(directory), nullptr);
        ASSERT_EQ(chdir(directory), 0);
        mkdir("data", 0755);
        StartPictureBudget();
    }
    void TearDown() override {
        ASSERT_EQ(chdir(home.c_str()), 0);
        const std::string command = std::string("rm -rf ") + directory;
        ASSERT_EQ(system(command.c_str()), 0);
    }
    // Texels of the bound texture's base level, bottom row first.
    static std::vector<Rgb> BoundTexels(int* width, int* height) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<Rgb> texels(static_cast<size_t>(*width) * *height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }
};

void ExpectNear(Rgb got, Rgb want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 40) << where;
    EXPECT_NEAR(got.g, want.g, 40) << where;
    EXPECT_NEAR(got.b, want.b, 40) << where;
}

TEST_F(PictureTest, ColoursAndOrientationSurviveForAnySize) {
    // Power-of-two, odd width, and neither: GLU rescales, the corners keep their colours.
    const int sizes[][2] = {{64, 64}, {33, 17}, {100, 60}};
    for (const auto& size : sizes) {
        WriteFile("data/q.jpg", QuadrantPicture(size[0], size[1]));
        GLuint slot = 0;
        ASSERT_EQ(LoadPictureTexture("data/q.jpg", &slot), 1);
        EXPECT_NE(slot, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), slot);
        GLint minFilter = 0, components = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &components);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_TRUE(components == 3 || components == GL_RGB) << components;
        int width = 0, height = 0;
        const std::vector<Rgb> texels = BoundTexels(&width, &height);
        ASSERT_GT(width * height, 0);
        const auto at = [&](int x, int y) { return texels[static_cast<size_t>(y) * width + x]; };
        ExpectNear(at(0, 0), {0, 0, 255}, "s=0 t=0 is the bottom left");
        ExpectNear(at(width - 1, 0), {255, 255, 255}, "bottom right");
        ExpectNear(at(0, height - 1), {255, 0, 0}, "t=1 is the top edge");
        ExpectNear(at(width - 1, height - 1), {0, 255, 0}, "top right");
        glDeleteTextures(1, &slot);
    }
}

TEST_F(PictureTest, BadInputReturnsZeroAndLeavesTheSlotAlone) {
    const std::vector<uint8_t> good = QuadrantPicture(64, 64);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> corrupt = good;
    for (size_t i = corrupt.size() / 3; i < corrupt.size() - 2; ++i)
        corrupt[i] = static_cast<uint8_t>(i * 7);
    // A valid picture whose frame header claims 30000 x 30000 pixels.
    std::vector<uint8_t> huge = good;
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = 30000 >> 8;
            huge[i + 6] = 30000 & 0xFF;
            huge[i + 7] = 30000 >> 8;
            huge[i + 8] = 30000 & 0xFF;
            break;
        }
    WriteFile("data/empty.jpg", {});
    WriteFile("data/truncated.jpg", truncated);
    WriteFile("data/corrupt.jpg", corrupt);
    WriteFile("data/huge.jpg", huge);
    WriteFile("data/text.jpg", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    mkdir("data/directory.jpg", 0755);
    ASSERT_EQ(mkfifo("data/fifo.jpg", 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", "data/zero.jpg"), 0);
    const int sparse = open("data/enormous.jpg", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(ftruncate(sparse, 8L << 30), 0); // 8 GiB of nothing, costs no disk
    close(sparse);

    const char* names[] = {"data/missing.jpg", "data/empty.jpg", "data/truncated.jpg",
                           "data/corrupt.jpg", "data/text.jpg",  "data/directory.jpg",
                           "data/fifo.jpg",    "data/zero.jpg",  "data/enormous.jpg",
                           "data/huge.jpg"};
    for (const char* name : names) {
        GLuint slot = 12345;
        EXPECT_EQ(LoadPictureTexture(name, &slot), 0) << name;
        EXPECT_EQ(slot, 12345u) << name;
    }
}

// An upload that fails (as under memory pressure) is a failed load: 0, the slot as it was, the
// texture name made for it given back, and the reason on stderr; the next upload works again.
TEST_F(PictureTest, FailedUploadIsAFailedLoad) {
    WriteFile("data/good.jpg", QuadrantPicture(64, 64));
    GLuint slot = 12345;
    FailTextureUploadsForTest(true);
    testing::internal::CaptureStderr();
    const int loaded = LoadPictureTexture("data/good.jpg", &slot);
    const std::string said = testing::internal::GetCapturedStderr();
    FailTextureUploadsForTest(false);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(slot, 12345u);
    EXPECT_NE(said.find("data/good.jpg: the texture upload failed: out of memory"),
              std::string::npos)
        << said;
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "the texture made for the failed upload still exists";
    ASSERT_EQ(LoadPictureTexture("data/good.jpg", &slot), 1);
    EXPECT_TRUE(glIsTexture(slot));
    glDeleteTextures(1, &slot);
}

// The pictures loaded together share one budget of decoded bytes: the one that would take them
// past it is refused from its header, with the reason on stderr, and the ones before it stay,
// also one decoded ahead of the loads; a new budget starts afresh.
TEST_F(PictureTest, PicturesShareOneBudget) {
    const int side = static_cast<int>(std::sqrt(picturesMaxTotalBytes / 4 / 4)); // a quarter
    ASSERT_EQ(static_cast<long>(side) * side * 4 * 4, picturesMaxTotalBytes);
    WriteFile("data/quarter.jpg",
              EncodeJpeg(side, side,
                         std::vector<Rgb>(static_cast<size_t>(side) * side, Rgb{30, 90, 220})));
    GLuint slots[5] = {};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(LoadPictureTexture("data/quarter.jpg", &slots[i]), 1) << i;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPictureTexture("data/quarter.jpg", &slots[4]), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slots[4], 0u);
    // The reason is the budget spent, not limits the picture is within.
    EXPECT_NE(said.find("too large: the pictures before it took all the memory for pictures"),
              std::string::npos)
        << said;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(glIsTexture(slots[i])) << i;
    // A picture decoded ahead within the whole budget, which the loads have spent since, is
    // refused as a decode now would be.
    WriteFile("data/small.jpg", QuadrantPicture(8, 8));
    PreparedPicture ahead;
    DecodePictureForTexture("data/small.jpg", {pictureMaxSide, picturesMaxTotalBytes / 4}, &ahead);
    ASSERT_TRUE(ahead.decoded);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPreparedPictureTexture(&ahead, "data/small.jpg", &slots[4]), 0);
    const std::string aheadSaid = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ahead.decoded) << "the pixels were handed back";
    EXPECT_EQ(slots[4], 0u);
    EXPECT_NE(aheadSaid.find("too large: the pictures before it took all the memory for pictures"),
              std::string::npos)
        << aheadSaid;
    glDeleteTextures(4, slots);
    StartPictureBudget();
    EXPECT_EQ(LoadPictureTexture("data/quarter.jpg", &slots[4]), 1);
    glDeleteTextures(1, &slots[4]);
}

// A picture decoded ahead gives the load the same result and line on stderr as decoding it then:
// the limits it was decoded within are those of the load, or it is decoded again under the load's
// own (a smaller budget ahead, as when an upload failed in between, must not refuse it).
TEST_F(PictureTest, PreparedPictureLoadsAsTheDirectLoadDoes) {
    WriteFile("data/good.jpg", QuadrantPicture(64, 64));
    struct Case {
        const char* name;
        long maxPixelsAhead; // the budget the picture was decoded within ahead of the load
        int loaded;
        const char* said; // what stderr must hold, "" for nothing
    };
    const Case cases[] = {
        {"data/good.jpg", picturesMaxTotalBytes / 4, 1, ""},
        {"data/good.jpg", 16, 1, ""},
        {"data/missing.jpg", picturesMaxTotalBytes / 4, 0,
         "data/missing.jpg: No such file or directory"},
        {"data/missing.jpg", 16, 0, "data/missing.jpg: No such file or directory"},
    };
    for (const Case& c : cases) {
        PreparedPicture picture;
        DecodePictureForTexture(c.name, {pictureMaxSide, c.maxPixelsAhead}, &picture);
        GLuint slot = 12345;
        testing::internal::CaptureStderr();
        const int loaded = LoadPreparedPictureTexture(&picture, c.name, &slot);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loaded) << c.name << " " << c.maxPixelsAhead;
        EXPECT_EQ(picture.decoded, false) << "the pixels were handed back";
        if (*c.said)
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
        if (c.loaded) {
            int width = 0, height = 0;
            const std::vector<Rgb> texels = BoundTexels(&width, &height);
            EXPECT_EQ(width, 64);
            ExpectNear(texels[0], {0, 0, 255}, "the bottom left is blue");
            glDeleteTextures(1, &slot);
        } else {
            EXPECT_EQ(slot, 12345u);
        }
    }
}

TEST(LoadingBar, FrameAndFillAtTheSixStages) {
    ASSERT_TRUE(OpenTestWindow());
    struct Stage {
        float progress;
        int right;
    };
    const Stage stages[] = {{0.0f, 95},  {0.3f, 278}, {0.4f, 339},
                            {0.6f, 461}, {0.8f, 583}, {1.0f, 705}};
    GLdouble projectionBefore[16], projectionAfter[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projectionBefore);
    glReadBuffer(GL_BACK); // llvmpipe swaps by copying, so the back buffer still holds the frame
    for (const Stage& stage : stages) {
        glClearColor(0.14f, 0.26f, 1.0f, 0.0f);
        DrawLoadingBar(stage.progress);
        glFinish();
        std::vector<uint8_t> frame(800 * 600 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        const auto white = [&](int x, int y) {
            const uint8_t* p = &frame[(static_cast<size_t>(y) * 800 + x) * 3];
            return p[0] == 255 && p[1] == 255 && p[2] == 255;
        };
        const auto blue = [&](int x, int y) {
            const uint8_t* p = &frame[(static_cast<size_t>(y) * 800 + x) * 3];
            return std::abs(p[0] - 36) <= 1 && std::abs(p[1] - 66) <= 1 && p[2] == 255;
        };
        const float p = stage.progress;
        EXPECT_TRUE(blue(400, 300) && blue(5, 5) && blue(795, 595))
            << p << " " << int(frame[(300 * 800 + 400) * 3]) << ","
            << int(frame[(300 * 800 + 400) * 3 + 1]) << ","
            << int(frame[(300 * 800 + 400) * 3 + 2]);
        // The frame: lines at y = 33 and 42, x = 95 and 705, two pixels wide.
        EXPECT_TRUE(white(400, 33) && white(400, 42) && white(95, 37) && white(705, 37)) << p;
        EXPECT_TRUE(blue(400, 30) && blue(400, 45) && blue(91, 37) && blue(709, 37)) << p;
        // The fill covers columns 95 .. right - 1 of rows 34 .. 40.
        for (int x = 97; x < 703; ++x) {
            const bool filled = x < stage.right;
            ASSERT_EQ(white(x, 37), filled) << "progress " << p << " x " << x;
        }
        glGetDoublev(GL_PROJECTION_MATRIX, projectionAfter);
        EXPECT_EQ(memcmp(projectionBefore, projectionAfter, sizeof projectionBefore), 0);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
    glReadBuffer(GL_BACK);
}

} // namespace
