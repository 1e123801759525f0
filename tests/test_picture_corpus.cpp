// The picture decoder on the fuzz seed corpus and on every input the fuzzer has turned up: each
// decodes to a bounded, fully readable picture or is refused cleanly.
#include "platform/picture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t startOfFrame[] = {0xFF, 0xC0}; // a baseline frame header's marker

Bytes ReadCorpusFile(const std::string& name) {
    std::ifstream file(std::string(PICTURE_CORPUS) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Decoded {
    PictureImage image{};
    bool ok = false;
    Decoded(const Decoded&) = delete;
    explicit Decoded(const Bytes& bytes) {
        ok = DecodePictureBytes(bytes.data(), bytes.size(), &image);
    }
    ~Decoded() {
        if (ok)
            FreePicture(&image);
    }
    const uint8_t* Pixel(int x, int y) const {
        return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    }
};

// Mean difference per colour byte between two pictures of the same size.
double MeanDifference(const Decoded& a, const Decoded& b) {
    long total = 0;
    const size_t bytes = static_cast<size_t>(a.image.width) * a.image.height * 4;
    for (size_t i = 0; i < bytes; ++i)
        if (i % 4 != 3)
            total += std::abs(a.image.pixels[i] - b.image.pixels[i]);
    return static_cast<double>(total) / (bytes / 4 * 3);
}

TEST(PictureCorpus, EveryFileDecodesToABoundedPictureOrIsRefused) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PICTURE_CORPUS)) {
        const std::string name = entry.path().filename().string();
        Decoded picture(ReadCorpusFile(name));
        ++files;
        if (!picture.ok)
            continue;
        ASSERT_NE(picture.image.pixels, nullptr) << name;
        ASSERT_GT(picture.image.width, 0) << name;
        ASSERT_GT(picture.image.height, 0) << name;
        ASSERT_LE(static_cast<long>(picture.image.width) * picture.image.height, pictureMaxPixels)
            << name;
        // Every byte is read, so a short buffer shows under AddressSanitizer.
        unsigned sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(picture.image.width) * picture.image.height * 4;
             ++i)
            sum += picture.image.pixels[i];
        volatile unsigned sink = sum;
        (void)sink;
    }
    EXPECT_GE(files, 19);
}

TEST(PictureCorpus, SeedsDecodeAtTheirSizesOrAreRefused) {
    struct Case {
        const char* name;
        int width, height; // 0 × 0: refused
    };
    const Case cases[] = {
        {"baseline_444.jpg", 32, 24},
        {"baseline_422.jpg", 32, 24},
        {"baseline_420.jpg", 32, 24},
        {"baseline_440.jpg", 32, 24},
        {"baseline_411.jpg", 32, 24},
        {"grayscale.jpg", 32, 24},
        {"progressive.jpg", 32, 24},
        {"arithmetic.jpg", 32, 24},
        {"arithmetic_progressive.jpg", 32, 24},
        {"restart_every_row.jpg", 32, 24},
        {"optimized.jpg", 32, 24},
        {"odd_17x9_420.jpg", 17, 9},
        {"odd_17x9_422_progressive.jpg", 17, 9},
        {"one_pixel.jpg", 1, 1},
        {"cmyk.jpg", 0, 0},        // TurboJPEG turns no CMYK into RGBA
        {"picture.png", 0, 0},     // not a JPEG
        {"empty", 0, 0},           //
        {"truncated.jpg", 0, 0},   // stops inside the first scan
        {"huge_header.jpg", 0, 0}, // claims 60000 × 60000: refused before any allocation
    };
    for (const Case& c : cases) {
        const Bytes bytes = ReadCorpusFile(c.name);
        ASSERT_TRUE(bytes.size() > 0 || std::string(c.name) == "empty") << c.name << " missing";
        Decoded picture(bytes);
        EXPECT_EQ(picture.ok, c.width > 0) << c.name;
        if (!picture.ok)
            continue;
        EXPECT_EQ(picture.image.width, c.width) << c.name;
        EXPECT_EQ(picture.image.height, c.height) << c.name;
    }
}

// A caller's limits tighten the service's own and never loosen them: a file past either is
// refused from its header, with the reason. The 32 x 24 seed stands in for larger pictures with
// its frame header changed, as huge_header.jpg does.
TEST(PictureCorpus, FileLimitsAreTheCallersWithinTheServices) {
    struct Case {
        int width, height; // written into the seed's frame header
        int maxSide;
        long maxPixels;
        bool decoded;
    };
    const Case cases[] = {
        {32, 24, 32, 32 * 24, true}, // exactly at the caller's limits
        {32, 24, 31, 32 * 24, false},
        {32, 24, 32, 32 * 24 - 1, false},
        {pictureMaxSide + 1, 24, INT_MAX, LONG_MAX, false},         // a side past the service's
        {pictureMaxSide, pictureMaxSide, INT_MAX, LONG_MAX, false}, // more pixels than it takes
    };
    Bytes seed = ReadCorpusFile("baseline_444.jpg");
    const auto frame =
        std::search(seed.begin(), seed.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, seed.end());
    const size_t sizes = static_cast<size_t>(frame - seed.begin()) + 5; // height, then width
    const std::string path = testing::TempDir() + "picture_corpus_limits.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " within " << c.maxSide
                                        << " a side, " << c.maxPixels << " in all");
        Bytes bytes = seed;
        bytes[sizes] = static_cast<uint8_t>(c.height >> 8);
        bytes[sizes + 1] = static_cast<uint8_t>(c.height);
        bytes[sizes + 2] = static_cast<uint8_t>(c.width >> 8);
        bytes[sizes + 3] = static_cast<uint8_t>(c.width);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        PictureImage image{};
        const bool decoded =
            DecodePictureFileWithin(path.c_str(), {c.maxSide, c.maxPixels}, &image);
        EXPECT_EQ(decoded, c.decoded);
        if (decoded)
            FreePicture(&image);
        else
            EXPECT_NE(std::string(PictureFailureReason()).find("too large"), std::string::npos)
                << PictureFailureReason();
    }
    std::remove(path.c_str());
}

// Progressive, arithmetic, restart-marked and optimised files were rewritten losslessly from the
// baseline one: any difference in pixels is a decoding fault, not a coding loss.
TEST(PictureCorpus, EntropyCodingVariantsGiveTheBaselinePixels) {
    Decoded baseline(ReadCorpusFile("baseline_444.jpg"));
    ASSERT_TRUE(baseline.ok);
    for (const char* name : {"progressive.jpg", "arithmetic.jpg", "arithmetic_progressive.jpg",
                             "restart_every_row.jpg", "optimized.jpg"}) {
        Decoded variant(ReadCorpusFile(name));
        ASSERT_TRUE(variant.ok) << name;
        ASSERT_EQ(variant.image.width, baseline.image.width) << name;
        ASSERT_EQ(variant.image.height, baseline.image.height) << name;
        EXPECT_EQ(MeanDifference(variant, baseline), 0.0) << name;
    }
}

// Every chroma subsampling and grey give the same picture, upright and in the same colour order:
// subsampling costs these seeds under 8 per byte, red and blue exchanged cost 18, a flip 57.
TEST(PictureCorpus, SubsamplingsAndGreyShowTheSamePicture) {
    Decoded baseline(ReadCorpusFile("baseline_444.jpg"));
    ASSERT_TRUE(baseline.ok);
    for (const char* name :
         {"baseline_422.jpg", "baseline_420.jpg", "baseline_440.jpg", "baseline_411.jpg"}) {
        Decoded variant(ReadCorpusFile(name));
        ASSERT_TRUE(variant.ok) << name;
        EXPECT_LT(MeanDifference(variant, baseline), 12.0) << name;
    }
    Decoded grey(ReadCorpusFile("grayscale.jpg"));
    ASSERT_TRUE(grey.ok);
    long lumaError = 0;
    for (int y = 0; y < grey.image.height; ++y)
        for (int x = 0; x < grey.image.width; ++x) {
            const uint8_t* g = grey.Pixel(x, y);
            const uint8_t* c = baseline.Pixel(x, y);
            ASSERT_TRUE(g[0] == g[1] && g[1] == g[2]) << x << "," << y;
            lumaError += std::abs(g[0] - (77 * c[0] + 150 * c[1] + 29 * c[2]) / 256);
        }
    EXPECT_LT(static_cast<double>(lumaError) / (grey.image.width * grey.image.height), 2.0);
}

// A file cut short anywhere is damaged: it is refused, never shown half-decoded.
TEST(PictureCorpus, EveryCutOfAJpegIsRefused) {
    for (const char* name : {"baseline_420.jpg", "progressive.jpg", "arithmetic.jpg"}) {
        const Bytes whole = ReadCorpusFile(name);
        ASSERT_FALSE(whole.empty()) << name;
        for (size_t length = 0; length < whole.size(); ++length) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
            Decoded picture(cut);
            EXPECT_FALSE(picture.ok) << name << " cut to " << length << " bytes";
        }
    }
}

} // namespace
