// The generated music file in data/: an MPEG-1 Layer III stream at 44100 Hz in stereo whose info
// tag trims the decoded sound to exactly one loop, that starts from silence and joins its end to
// its start without a tick, and the same bytes on every generation.
#include "platform/sound.h"
#include "platform/desktop/sound_testing.h"
#include "tools/musicgen/music_loop.h"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

size_t Find(const std::vector<unsigned char>& data, const char* text, size_t limit) {
    const size_t size = std::strlen(text);
    for (size_t i = 0; i + size <= std::min(limit, data.size()); i++)
        if (std::memcmp(&data[i], text, size) == 0)
            return i;
    return std::string::npos;
}

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

TEST(MusicFile, InfoTagTrimsTheStreamToOneLoop) {
    const std::vector<unsigned char> mp3 = ReadFile("data/namaste.mp3");
    ASSERT_GT(mp3.size(), 4096u);
    // First frame header: sync, MPEG-1, Layer III; 44100 Hz; not mono.
    EXPECT_EQ(mp3[0], 0xFF);
    EXPECT_EQ(mp3[1] & 0xFE, 0xFA);
    EXPECT_EQ((mp3[2] >> 2) & 3, 0);
    EXPECT_NE(mp3[3] >> 6, 3);

    // The first frame carries the frame count and LAME's encoder delay and padding.
    const size_t xing = Find(mp3, "Xing", 64);
    ASSERT_NE(xing, std::string::npos);
    const uint32_t flags = BigEndian32(&mp3[xing + 4]);
    ASSERT_TRUE(flags & 1);
    const uint32_t frames = BigEndian32(&mp3[xing + 8]);
    const size_t lame = Find(mp3, "LAME", 1024);
    ASSERT_NE(lame, std::string::npos);
    const unsigned char* trim = &mp3[lame + 21];
    const int delay = trim[0] << 4 | trim[1] >> 4;
    const int padding = (trim[1] & 0x0F) << 8 | trim[2];
    EXPECT_EQ((long)frames * 1152 - delay - padding, (long)musicLoopFrames)
        << frames << " frames, delay " << delay << ", padding " << padding;
    // The lead-in and lead-out (one frame each) are trimmed along with the encoder's own delay.
    EXPECT_GE(delay, 1152 + 576);
    EXPECT_GE(padding, 1152);

    // The tag's checksum (CRC-16, reflected 0x8005) covers everything before it.
    uint16_t crc = 0;
    for (size_t i = 0; i < lame + 34; i++) {
        crc ^= mp3[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    EXPECT_EQ(crc, mp3[lame + 34] << 8 | mp3[lame + 35]);
}

TEST(MusicFile, GenerationGivesTheSameBytes) {
    const std::string again = testing::TempDir() + "namaste_" + std::to_string(getpid()) + ".mp3";
    const std::string command = std::string(MUSICGEN) + " " + again + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<unsigned char> built = ReadFile("data/namaste.mp3");
    const std::vector<unsigned char> fresh = ReadFile(again);
    std::remove(again.c_str());
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == fresh);
}

// The level players and video sites play music at, as FFmpeg's EBU R128 meter reads the file:
// -14 LUFS integrated, true peak (between the samples too) at most -1 dBTP.
TEST(MusicFile, PlaysAtTheLevelVideoSitesUse) {
    FILE* meter = popen("ffmpeg -nostats -hide_banner -i data/namaste.mp3 -af ebur128=peak=true "
                        "-f null - 2>&1",
                        "r");
    ASSERT_NE(meter, nullptr);
    std::string said;
    char line[512];
    while (std::fgets(line, sizeof line, meter))
        said += line;
    ASSERT_EQ(pclose(meter), 0) << said;
    const size_t summary = said.find("Summary:");
    ASSERT_NE(summary, std::string::npos) << said;
    double loudness = 0.0, truePeak = 0.0;
    ASSERT_EQ(std::sscanf(said.c_str() + said.find("I:", summary), "I: %lf LUFS", &loudness), 1);
    ASSERT_EQ(std::sscanf(said.c_str() + said.find("Peak:", summary), "Peak: %lf", &truePeak), 1);
    EXPECT_NEAR(loudness, -14.0, 0.15) << said.substr(summary);
    EXPECT_LE(truePeak, -1.0) << said.substr(summary);
}

// One second-order section of a filter, run sample by sample (transposed direct form II).
struct Biquad {
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;
    double Run(double x) {
        double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Eighth-order Butterworth high-pass: four sections with the Butterworth Qs.
void MakeHighPass(double cutoff, double rate, Biquad* sections) {
    const double w = 2.0 * M_PI * cutoff / rate;
    for (int k = 0; k < 4; k++) {
        const double q = 1.0 / (2.0 * std::cos(M_PI * (2 * k + 1) / 16.0));
        const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
        sections[k] = {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                       (1.0 - alpha) / a0};
    }
}

// The decoded track as the mixer plays it, 16-bit stereo frames.
struct DecodedTrack {
    std::vector<int16_t> samples; // interleaved left, right
    size_t Frames() const { return samples.size() / 2; }
    int At(long frame, int channel) const {
        const long frames = static_cast<long>(Frames());
        return samples[2 * static_cast<size_t>(((frame % frames) + frames) % frames) + channel];
    }
};

DecodedTrack DecodeTrack() {
    DecodedTrack track;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!StartSoundSystem() || !LoadSoundSample("data/namaste.mp3"))
        return track;
    unsigned length = 0;
    const unsigned char* bytes = SoundSampleForTest(&length);
    track.samples.resize(length / 2);
    std::memcpy(track.samples.data(), bytes, track.samples.size() * 2);
    StopSoundSystem();
    return track;
}

// Energy above 16 kHz of the track in 20 ms windows, filtered round the loop so the seam is heard
// as it is played; window 0 is centred on the seam. first: the window centred on the first play's
// start, where the track follows silence.
void HighBandWindows(const DecodedTrack& track, std::vector<double>& windows, double& first) {
    const long frames = static_cast<long>(track.Frames());
    const long window = musicRate / 50, half = window / 2;
    Biquad filter[2][4];
    MakeHighPass(16000.0, musicRate, filter[0]);
    MakeHighPass(16000.0, musicRate, filter[1]);
    windows.assign(frames / window, 0.0);
    for (long f = -frames; f < frames; f++) // once round to settle, then measured
        for (int c = 0; c < 2; c++) {
            double y = track.At(f - half, c) / 32768.0;
            for (Biquad& section : filter[c])
                y = section.Run(y);
            const long w = f / window;
            if (f >= 0 && w < static_cast<long>(windows.size()))
                windows[w] += y * y / (2.0 * window);
        }
    MakeHighPass(16000.0, musicRate, filter[0]);
    MakeHighPass(16000.0, musicRate, filter[1]);
    first = 0.0;
    for (long f = -half; f < half; f++)
        for (int c = 0; c < 2; c++) {
            double y = f < 0 ? 0.0 : track.At(f, c) / 32768.0;
            for (Biquad& section : filter[c])
                y = section.Run(y);
            first += y * y / (2.0 * window);
        }
}

double Decibels(double energy) {
    return 10.0 * std::log10(std::max(energy, 1e-20));
}

// Decoded from the file: the first play rises from silence instead of jumping (the loop starts on
// a crash, so after its first milliseconds the steps are the cymbal's own), and neither the seam
// nor the first start stands out above 16 kHz the way a click does.
TEST(MusicFile, StartsWithoutAClickAndLoopsWithoutATick) {
    const DecodedTrack track = DecodeTrack();
    ASSERT_EQ(track.Frames(), static_cast<size_t>(musicLoopFrames));
    const long frames = static_cast<long>(track.Frames()), tenMs = musicRate / 100;
    // Largest step from one frame to the next over frames [from, to); silence before frame 0.
    auto largestStep = [&](long from, long to) {
        int step = 0;
        for (long f = from; f < to; f++)
            for (int c = 0; c < 2; c++)
                step = std::max(step, std::abs(track.At(f, c) - (f ? track.At(f - 1, c) : 0)));
        return step;
    };
    const int firstMs = largestStep(0, tenMs / 10), firstTenMs = largestStep(0, tenMs);
    int musicLargest = 0;
    for (long f = tenMs; f + tenMs <= frames; f += tenMs)
        musicLargest = std::max(musicLargest, largestStep(f, f + tenMs));

    std::vector<double> windows;
    double first = 0.0;
    HighBandWindows(track, windows, first);
    std::vector<double> others(windows.begin() + 1, windows.end());
    std::sort(others.begin(), others.end());
    const double seam = Decibels(windows[0]), p90 = Decibels(others[others.size() * 9 / 10]);
    std::printf("largest step: first 1 ms %d, first 10 ms %d, the music's own %d; above 16 kHz: "
                "seam %.1f dB, first start %.1f dB, other windows median %.1f dB, 90th percentile "
                "%.1f dB, loudest %.1f dB\n",
                firstMs, firstTenMs, musicLargest, seam, Decibels(first),
                Decibels(others[others.size() / 2]), p90, Decibels(others.back()));
    EXPECT_LE(firstMs, 300) << "the first play starts with a click";
    EXPECT_LE(firstTenMs, musicLargest);
    EXPECT_LE(seam, p90) << "a tick at the loop seam";
    EXPECT_LE(Decibels(first), p90) << "a tick at the first start";
}

} // namespace
