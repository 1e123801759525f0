// frostlume-capture against the demo itself. The capture runs with no display; its lossless
// frames must be the very bytes the demo's own RenderFrame leaves in a real window after the same
// loading with the same seed, and its sound the very samples the demo plays.
#include "app/loading.h"
#include "assets/music.h"
#include "platform/calendar.h"
#include "scene/frame.h"
#include "tests/gl_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
    void TearDown() override {
        [[maybe_unused]] const int removed = std::system(("rm -rf '" + folder + "'").c_str());
    }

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
    std::string Said() { return Run("cat '" + folder + "/capture.err'"); }
    // The MD5 of each decoded video frame of a film in the folder, in order; filter crops or
    // otherwise picks what is compared.
    std::vector<std::string> FrameSums(const std::string& file,
                                       const std::string& filter = "null") {
        std::vector<std::string> sums;
        const std::string lines =
            Run("ffmpeg -v error -i '" + folder + "/" + file + "' -map 0:v -vf '" + filter +
                "' -f framemd5 - | grep -v '^#' | sed 's/.*, *//'");
        for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
            sums.push_back(lines.substr(at, end - at));
        return sums;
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

    // The browser-ready format: H.264 and AAC at 48 kHz, the sound as long as the video within
    // one AAC frame of 1024 sample pairs.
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
              "aac,48000,2\n");
    Run("ffmpeg -v error -i '" + mp4 + "' -map 0:a -f s16le '" + folder + "/aac.raw'");
    const long aacFrames = static_cast<long>(ReadFile(folder + "/aac.raw").size() / 4);
    EXPECT_LE(std::labs(aacFrames - 72000), 1024) << aacFrames << " sample pairs";
}

// What video sites ask of an upload, in every lossy container: a key frame every half second at
// fixed places, each starting a closed group of pictures (no frame shown before it refers past
// it, so the frame before each key frame in showing order is never a B-frame), at most two
// B-frames in a row, BT.709 colours in the video range, the sound at 48 kHz at a rate that
// keeps music clean, and in MP4 the index (moov) before the media (mdat), so that a player
// starts before the whole file is there.
TEST_F(CaptureTest, LossyFilmsAreWhatVideoSitesAskFor) {
    struct Case {
        const char* file;
        const char* video;
        const char* audio;
        int leastAudioBitRate;
    } cases[] = {
        {"site.mp4", "h264", "aac", 320000},
        {"site.mkv", "h264", "opus", 240000},
        {"site.webm", "vp9", "opus", 240000},
    };
    const int fps = 30, frames = 75; // 2.5 s: key frames at 0, 15, 30, 45 and 60
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Capture(c.file, "--fps 30 --seconds 2.5 --size 400x300 --seed 3"), 0) << Said();
        const std::string file = "'" + folder + "/" + c.file + "'";
        EXPECT_EQ(Run("ffprobe -v error -select_streams v -show_entries "
                      "stream=codec_name,color_range,color_space,color_transfer,color_primaries "
                      "-of csv=p=0 " +
                      file),
                  std::string(c.video) + ",tv,bt709,bt709,bt709\n");
        EXPECT_EQ(Run("ffprobe -v error -select_streams a -show_entries "
                      "stream=codec_name,profile,sample_rate,channels -of csv=p=0 " +
                      file),
                  std::string(c.audio) + (strcmp(c.audio, "aac") == 0 ? ",LC" : ",unknown") +
                      ",48000,2\n");
        // The sound's rate from its packets: bytes over the time they play.
        const std::string sound = Run("ffprobe -v error -select_streams a -show_entries "
                                      "packet=duration_time,size -of csv=p=0 " +
                                      file);
        double bytes = 0, seconds = 0, packet, duration;
        for (size_t at = 0, end; (end = sound.find('\n', at)) != std::string::npos; at = end + 1)
            if (sscanf(sound.c_str() + at, "%lf,%lf", &duration, &packet) == 2) {
                bytes += packet;
                seconds += duration;
            }
        ASSERT_GT(seconds, 2.0);
        EXPECT_GE(bytes * 8 / seconds, c.leastAudioBitRate);

        // Each frame's type and whether it is a key frame, in showing order.
        const std::string types = Run("ffprobe -v error -select_streams v -show_frames "
                                      "-show_entries frame=key_frame,pict_type -of csv=p=0 " +
                                      file);
        std::string shown; // one letter a frame, lower case where it is a key frame
        for (size_t at = 0, end; (end = types.find('\n', at)) != std::string::npos; at = end + 1) {
            // "1,I", perhaps followed by the name of side data, or a line of side data alone
            const std::string line = types.substr(at, end - at);
            if (line.size() >= 3 && (line[0] == '0' || line[0] == '1') && line[1] == ',')
                shown += line[0] == '1' ? static_cast<char>(tolower(line[2])) : line[2];
        }
        ASSERT_EQ(shown.size(), static_cast<size_t>(frames)) << shown;
        for (int frame = 0; frame < frames; ++frame) {
            const bool key = islower(static_cast<unsigned char>(shown[frame]));
            EXPECT_EQ(key, frame % (fps / 2) == 0) << "frame " << frame << ": " << shown;
            if (key) {
                EXPECT_EQ(shown[frame], 'i') << "frame " << frame << ": " << shown;
            }
            if (key && frame > 0) {
                EXPECT_NE(shown[frame - 1], 'B') << "frame " << frame << ": " << shown;
            }
        }
        EXPECT_EQ(shown.find("BBB"), std::string::npos) << shown;

        if (strcmp(c.video, "h264") == 0) {
            EXPECT_NE(shown.find("BB"), std::string::npos) << "B-frames in use: " << shown;
        }
        if (strcmp(c.file, "site.mp4") == 0) {
            // The file's top-level boxes: a size (32 bits, big-endian) and a type each.
            const std::vector<uint8_t> mp4 = ReadFile(folder + "/" + c.file);
            std::string boxes;
            for (size_t at = 0; at + 8 <= mp4.size();) {
                const uint32_t size = static_cast<uint32_t>(mp4[at]) << 24 | mp4[at + 1] << 16 |
                                      mp4[at + 2] << 8 | mp4[at + 3];
                boxes += std::string(reinterpret_cast<const char*>(&mp4[at + 4]), 4) + " ";
                if (size < 8)
                    break;
                at += size;
            }
            EXPECT_LT(boxes.find("moov"), boxes.find("mdat")) << boxes;
        }
    }
}

// The video's frame rate never changes how fast the demo moves: video frame k shows demo frame
// k * pace / fps, dropping the frames between or showing one more than once, and the music runs
// at real time against the video whatever the rate.
TEST_F(CaptureTest, FrameRateChangesHowManyFramesAreShownNeverTheDemosSpeed) {
    const std::string common = " --lossless --size 400x300 --seconds 0.5 --seed 7";
    ASSERT_EQ(Capture("pace60.mkv", common), 0) << Said();
    const std::vector<std::string> demo = FrameSums("pace60.mkv");
    ASSERT_EQ(demo.size(), 30u);
    Run("ffmpeg -v error -i '" + folder + "/pace60.mkv' -map 0:a -f s16le '" + folder +
        "/pace60.raw'");
    const std::vector<uint8_t> demoSound = ReadFile(folder + "/pace60.raw");
    ASSERT_EQ(demoSound.size(), 22050u * 4);

    struct Case {
        const char* options;
        int pace, fps;
        int shownOf[4]; // the 60 fps film's frames that video frames 1, 2, 3 and the last show
        const char* repeated; // what the capture says, "" for nothing
    } cases[] = {
        {"--fps 30", 60, 30, {2, 4, 6, 28}, ""},
        {"--fps 24", 60, 24, {2, 5, 7, 27}, ""},
        {"--fps 120", 60, 120, {0, 1, 1, 29}, "--fps 120 is above the pace of 60"},
        // At its own pace the old one-to-one film: demo frame k in video frame k.
        {"--pace 30 --fps 30", 30, 30, {1, 2, 3, 14}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Capture("film.mkv", std::string(c.options) + common + " -y"), 0) << Said();
        const std::vector<std::string> film = FrameSums("film.mkv");
        const int frames = c.fps / 2;
        ASSERT_EQ(film.size(), static_cast<size_t>(frames));
        const int at[4] = {1, 2, 3, frames - 1};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(film[at[i]], demo[c.shownOf[i]]) << "video frame " << at[i];
        for (int k = 0; k < frames; ++k)
            EXPECT_EQ(film[k], demo[k * c.pace / c.fps]) << "video frame " << k;
        if (*c.repeated) {
            EXPECT_NE(Said().find(c.repeated), std::string::npos) << Said();
        } else {
            EXPECT_EQ(Said().find("above the pace"), std::string::npos) << Said();
        }
        Run("ffmpeg -v error -y -i '" + folder + "/film.mkv' -map 0:a -f s16le '" + folder +
            "/film.raw'");
        EXPECT_TRUE(ReadFile(folder + "/film.raw") == demoSound) << "the sound of half a second";
    }
}

// Any even size: the 4:3 picture at the largest 4:3 size with even sides that fits, centred
// between black bars, the very picture filmed at that size alone.
TEST_F(CaptureTest, OtherShapesHoldThe43PictureCentredBetweenBlackBars) {
    const std::string common = " --lossless --seconds 0.05 --seed 7 -y";
    struct Case {
        const char* size;
        int pictureWidth, pictureHeight;
    } cases[] = {
        {"640x300", 400, 300}, // bars left and right
        {"400x400", 400, 300}, // bars above and below
        {"402x302", 400, 300}, // a pixel each side
        {"1920x1080", 1440, 1080},
    };
    std::string filmed; // the picture size alone.mkv holds
    std::vector<std::string> alone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string picture =
            std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight);
        if (picture != filmed) {
            ASSERT_EQ(Capture("alone.mkv", "--size " + picture + common), 0) << Said();
            EXPECT_EQ(Said().find("between black bars"), std::string::npos) << Said();
            alone = FrameSums("alone.mkv");
            ASSERT_EQ(alone.size(), 3u);
            filmed = picture;
        }
        ASSERT_EQ(Capture("barred.mkv", std::string("--size ") + c.size + common), 0) << Said();
        EXPECT_NE(Said().find("at " + std::string(c.size) + " (picture " + picture +
                              " between black bars)"),
                  std::string::npos)
            << Said();
        int width = 0, height = 0;
        ASSERT_EQ(sscanf(c.size, "%dx%d", &width, &height), 2);
        const std::string box = "w=" + std::to_string(c.pictureWidth) +
                                ":h=" + std::to_string(c.pictureHeight) +
                                ":x=" + std::to_string((width - c.pictureWidth) / 2) +
                                ":y=" + std::to_string((height - c.pictureHeight) / 2);
        EXPECT_EQ(FrameSums("barred.mkv", "crop=" + box), alone);
        // Blank the picture: what is left is all black.
        Run("ffmpeg -v error -y -i '" + folder + "/barred.mkv' -map 0:v -vf 'drawbox=" + box +
            ":color=black:t=fill' -pix_fmt rgb24 -f rawvideo '" + folder + "/bars.rgb'");
        const std::vector<uint8_t> bars = ReadFile(folder + "/bars.rgb");
        ASSERT_EQ(bars.size(), 3u * width * height * 3);
        EXPECT_EQ(std::count(bars.begin(), bars.end(), 0), static_cast<long>(bars.size()));
    }
}

TEST_F(CaptureTest, SoundLoopsTheTrackFromItsFirstSampleAgainInStepWithThePicture) {
    // One frame a second at a pace of one keeps a film past the end of the track small and quick.
    PrefetchMusic();
    size_t trackFrames = 0;
    int16_t* track = DecodeMusic(&trackFrames);
    ASSERT_NE(track, nullptr);
    const long seconds = static_cast<long>(trackFrames / 44100) + 3;
    ASSERT_EQ(Capture("loop.mkv", "--lossless --pace 1 --fps 1 --size 64x48 --seconds " +
                                      std::to_string(seconds)),
              0)
        << Said();
    Run("ffmpeg -v error -i '" + folder + "/loop.mkv' -map 0:a -f s16le '" + folder + "/loop.raw'");
    const std::vector<uint8_t> sound = ReadFile(folder + "/loop.raw");
    ASSERT_EQ(sound.size(), static_cast<size_t>(seconds) * 44100 * 4);
    const size_t trackBytes = trackFrames * 4;
    EXPECT_EQ(memcmp(sound.data(), track, trackBytes), 0) << "the first loop";
    EXPECT_EQ(memcmp(sound.data() + trackBytes, track, sound.size() - trackBytes), 0)
        << "the second loop";
    FreeMusic(track);
    // As many pictures as seconds of sound, the last one shown for the last second.
    EXPECT_EQ(FrameSums("loop.mkv").size(), static_cast<size_t>(seconds));
    EXPECT_EQ(Run("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 '" +
                  folder + "/loop.mkv'"),
              Run("ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 '" +
                  folder + "/loop.mkv'"));
}

} // namespace
