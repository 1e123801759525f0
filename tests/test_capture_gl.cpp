// frostlume-capture against the demo itself. The capture runs with no display; its lossless
// frames must be the very bytes the demo's own RenderFrame leaves in a real window after the same
// loading with the same seed, and its sound the very samples the demo plays.
#include "app/loading.h"
#include "assets/music.h"
#include "platform/calendar.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t seed = 20261216;
const int frameBytes = 800 * 600 * 3;

struct CaptureTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char name[] = "/tmp/frostlume-capture-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    // Runs the capture with DISPLAY unset; its exit status.
    int Capture(const std::string& file, const std::string& options) {
        const std::string command = "env -u DISPLAY '" CAPTURE_PROGRAM "' '" + folder + "/" + file +
                                    "' " + options + " 2>'" + folder + "/capture.err'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Run(const std::string& command) {
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, got);
            pclose(pipe);
        }
        return output;
    }
    std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

// Frame 0 is the first scene frame, 2 the logo's first tremble, 12 the first refill of the
// scroller row (its first dots come in at the right), 59 and 119 a second and two in.
TEST_F(CaptureTest, LosslessFramesAreTheDemosOwnBackBuffers) {
    const int checked[] = {0, 1, 2, 12, 59, 119};
    ASSERT_EQ(Capture("frames.mkv", "--lossless --seconds 2 --seed " + std::to_string(seed)), 0)
        << Run("cat '" + folder + "/capture.err'");
    std::string select;
    for (int frame : checked)
        select +=
            (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(frame) + ")";
    // Decoded bottom row first, the order GL reads them in.
    Run("ffmpeg -v error -i '" + folder + "/frames.mkv' -vf \"select='" + select +
        "',vflip\" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + folder + "/frames.rgb'");
    const std::vector<uint8_t> decoded = ReadFile(folder + "/frames.rgb");
    ASSERT_EQ(decoded.size(), std::size(checked) * static_cast<size_t>(frameBytes));

    ASSERT_TRUE(OpenTestWindow());
    FixCalendarSeconds(seed);
    LoadDemoScene();
    std::vector<uint8_t> drawn(frameBytes);
    size_t next = 0;
    for (int frame = 0; frame <= checked[std::size(checked) - 1]; ++frame) {
        RenderFrame();
        if (frame != checked[next])
            continue;
        ReadTestFrame(drawn.data());
        const uint8_t* filmed = decoded.data() + next * frameBytes;
        int differing = 0;
        for (int i = 0; i < frameBytes; ++i)
            differing += drawn[i] != filmed[i];
        EXPECT_EQ(differing, 0) << "frame " << frame << ": bytes that differ";
        ++next;
    }
}

TEST_F(CaptureTest, StreamsHaveTheAskedLengthRateAndSizeAndTheDemosSound) {
    // 1.5 s at 30 fps: 45 frames, 66150 sample pairs.
    ASSERT_EQ(Capture("streams.mkv", "--lossless --fps 30 --seconds 1.5 --size 400x300 --seed 1"),
              0)
        << Run("cat '" + folder + "/capture.err'");
    const std::string file = folder + "/streams.mkv";
    EXPECT_EQ(Run("ffprobe -v error -count_frames -select_streams v -show_entries "
                  "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                  file + "'"),
              "ffv1,400,300,30/1,45\n");
    EXPECT_EQ(Run("ffprobe -v error -select_streams a -show_entries "
                  "stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                  file + "'"),
              "flac,44100,2\n");
    Run("ffmpeg -v error -i '" + file + "' -map 0:a -f s16le '" + folder + "/sound.raw'");
    const std::vector<uint8_t> sound = ReadFile(folder + "/sound.raw");
    EXPECT_EQ(sound.size(), 66150u * 4);

    // The same decoding the demo plays from, compared from the first sample on.
    PrefetchMusic();
    size_t trackFrames = 0;
    int16_t* track = DecodeMusic(&trackFrames);
    ASSERT_NE(track, nullptr);
    ASSERT_GE(trackFrames, 66150u);
    EXPECT_EQ(memcmp(sound.data(), track, std::min<size_t>(sound.size(), 66150u * 4)), 0);
    FreeMusic(track);

    // The browser-ready format: H.264 and AAC at 44.1 kHz, the sound as long as the video
    // within one AAC frame of 1024 sample pairs.
    ASSERT_EQ(Capture("streams.mp4", "--fps 30 --seconds 1.5 --size 400x300 --seed 1"), 0);
    const std::string mp4 = folder + "/streams.mp4";
    EXPECT_EQ(
        Run("ffprobe -v error -count_frames -select_streams v -show_entries "
            "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
            mp4 + "'"),
        "h264,400,300,yuv420p,30/1,45\n");
    EXPECT_EQ(Run("ffprobe -v error -select_streams a -show_entries "
                  "stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                  mp4 + "'"),
              "aac,44100,2\n");
    Run("ffmpeg -v error -i '" + mp4 + "' -map 0:a -f s16le '" + folder + "/aac.raw'");
    const long aacFrames = static_cast<long>(ReadFile(folder + "/aac.raw").size() / 4);
    EXPECT_LE(std::labs(aacFrames - 66150), 1024) << aacFrames << " sample pairs";
}

TEST_F(CaptureTest, SoundLoopsTheTrackFromItsFirstSampleAgain) {
    // One frame a second keeps a film past the end of the track small and quick.
    PrefetchMusic();
    size_t trackFrames = 0;
    int16_t* track = DecodeMusic(&trackFrames);
    ASSERT_NE(track, nullptr);
    const long seconds = static_cast<long>(trackFrames / 44100) + 3;
    ASSERT_EQ(
        Capture("loop.mkv", "--lossless --fps 1 --size 64x48 --seconds " + std::to_string(seconds)),
        0)
        << Run("cat '" + folder + "/capture.err'");
    Run("ffmpeg -v error -i '" + folder + "/loop.mkv' -map 0:a -f s16le '" + folder + "/loop.raw'");
    const std::vector<uint8_t> sound = ReadFile(folder + "/loop.raw");
    ASSERT_EQ(sound.size(), static_cast<size_t>(seconds) * 44100 * 4);
    const size_t trackBytes = trackFrames * 4;
    EXPECT_EQ(memcmp(sound.data(), track, trackBytes), 0) << "the first loop";
    EXPECT_EQ(memcmp(sound.data() + trackBytes, track, sound.size() - trackBytes), 0)
        << "the second loop";
    FreeMusic(track);
}

} // namespace
