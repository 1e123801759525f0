// Starting the sound system and the music against the scripted window system, which writes each
// message box as "caption: text" on stderr. The sound output goes to SDL's dummy audio driver.
#include "app/window.h"
#include "assets/music.h"
#include "platform/sound.h"
#include "platform/desktop/sound_file.h"
#include "platform/desktop/sound_testing.h"
#include "platform/stand_in/sys_null.h"

#include <SDL_mixer.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct MusicTest : ::testing::Test {
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        NullSysReset();
        SetSoundVersionForTest(0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        CloseSound();
        SetSoundVersionForTest(0);
    }
};

TEST_F(MusicTest, VersionFromTheLowestSupportedOnIsAccepted) {
    EXPECT_GE(GetSoundVersion(), GetLowestSoundVersion()); // the library this was built with
    SetSoundVersionForTest(GetLowestSoundVersion());
    EXPECT_TRUE(InitSound());
    EXPECT_EQ(std::string(NullSysLog()), "");
}

TEST_F(MusicTest, OlderVersionTellsAndExitsWithOne) {
    SetSoundVersionForTest(GetLowestSoundVersion() - 1);
    EXPECT_EXIT(InitSound(), ::testing::ExitedWithCode(1), "^Error: FMOD version error\\.\n$");
}

// The box's words stay the same; one line before it says why the sound system did not start.
TEST_F(MusicTest, SoundSystemThatDoesNotStartTellsWhyAndExitsWithOne) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EXIT(InitSound(), ::testing::ExitedWithCode(1),
                "^frostlume: cannot start the sound system: [^\n]*no_such_driver[^\n]*\n"
                "Error: FMOD init error\\.\n$");
}

// A music file that cannot be played leaves the demo silent and says nothing.
TEST_F(MusicTest, MissingOrUnreadableMusicIsSilent) {
    const fs::path home = fs::current_path();
    const fs::path dir =
        fs::temp_directory_path() / ("frostlume_music_" + std::to_string(getpid()));
    struct Case {
        const char* what;
        const char* content; // nullptr: no file; "/": a folder; "|": a FIFO with no writer
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not sound", "this is no music at all, only some words in a file\n"},
        {"a folder", "/"},
        {"a FIFO", "|"},
    };
    for (const Case& c : cases)
        for (bool prefetch : {false, true}) {
            fs::remove_all(dir);
            fs::create_directories(dir / "data");
            if (c.content && c.content[0] == '/') {
                fs::create_directory(dir / "data" / "namaste.mp3");
            } else if (c.content && c.content[0] == '|') {
                ASSERT_EQ(mkfifo((dir / "data" / "namaste.mp3").c_str(), 0600), 0);
            } else if (c.content) {
                FILE* file = std::fopen((dir / "data" / "namaste.mp3").c_str(), "wb");
                ASSERT_NE(file, nullptr);
                std::fputs(c.content, file);
                std::fclose(file);
            }
            fs::current_path(dir);
            NullSysReset();
            if (prefetch)
                PrefetchMusic();
            EXPECT_TRUE(InitSound()) << c.what;
            StartMusic();
            unsigned length = 0;
            EXPECT_EQ(SoundSampleForTest(&length), nullptr) << c.what << " prefetch " << prefetch;
            CloseSound();
            fs::current_path(home);
            EXPECT_EQ(std::string(NullSysLog()), "") << c.what;
        }
    fs::remove_all(dir);
}

// An MP3 of about the given length at rate: one second of a tone encoded on its own (constant
// bit rate, no header that states a length), repeated, so that even a long file is made at once.
static void WriteMp3(const fs::path& path, int rate, int seconds) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 32);
    lame_set_bWriteVbrTag(lame, 0);
    ASSERT_EQ(lame_init_params(lame), 0);
    std::vector<short> tone(static_cast<size_t>(rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
    std::vector<unsigned char> mp3(tone.size() * 2 + 7200);
    int size = lame_encode_buffer(lame, tone.data(), tone.data(), rate, mp3.data(),
                                  static_cast<int>(mp3.size()));
    ASSERT_GT(size, 0);
    size += lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    lame_close(lame);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (int second = 0; second < seconds; ++second)
        std::fwrite(mp3.data(), 1, static_cast<size_t>(size), file);
    std::fclose(file);
}

struct SoundFileTest : MusicTest {
    fs::path dir = fs::temp_directory_path() / ("frostlume_sound_" + std::to_string(getpid()));
    void SetUp() override {
        MusicTest::SetUp();
        fs::create_directories(dir);
    }
    void TearDown() override {
        MusicTest::TearDown();
        fs::remove_all(dir);
    }
};

// The root mean square of 16-bit samples.
static double Loudness(const unsigned char* bytes, size_t length) {
    const int16_t* samples = reinterpret_cast<const int16_t*>(bytes);
    double sum = 0.0;
    for (size_t i = 0; i < length / 2; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return length >= 2 ? std::sqrt(sum / static_cast<double>(length / 2)) : 0.0;
}

// Decoding, ahead or at the end of loading, gives exactly the sound the mixer's own loader
// makes of a file at the mixing rate; one at another rate is converted to the mixing rate by
// the mixer's converter, fed other pieces, so only its rounding and last few frames may differ.
TEST_F(SoundFileTest, DecodingIsTheMixersOwnAtAnyRate) {
    WriteMp3(dir / "32000.mp3", 32000, 3);
    WriteMp3(dir / "48000.mp3", 48000, 3);
    const std::string tracks[] = {"./data/namaste.mp3", (dir / "32000.mp3").string(),
                                  (dir / "48000.mp3").string()};
    ASSERT_TRUE(StartSoundSystem());
    for (const std::string& track : tracks) {
        Mix_Chunk* mixers = Mix_LoadWAV(track.c_str());
        ASSERT_NE(mixers, nullptr) << track;
        const std::vector<unsigned char> expected(mixers->abuf, mixers->abuf + mixers->alen);
        Mix_FreeChunk(mixers);
        const bool mixingRate = track == tracks[0];
        for (bool ahead : {false, true}) {
            if (ahead)
                PrefetchSoundSample(track.c_str());
            testing::internal::CaptureStderr();
            ASSERT_TRUE(LoadSoundSample(track.c_str())) << track;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << track;
            unsigned length = 0;
            const unsigned char* bytes = SoundSampleForTest(&length);
            const std::string what = track + (ahead ? " decoded ahead" : "");
            if (mixingRate) {
                EXPECT_TRUE(std::vector<unsigned char>(bytes, bytes + length) == expected) << what;
                continue;
            }
            EXPECT_NEAR(static_cast<double>(length), static_cast<double>(expected.size()), 64 * 4)
                << what;
            const double loudness = Loudness(expected.data(), expected.size());
            EXPECT_GT(loudness, 1000.0) << what;
            EXPECT_NEAR(Loudness(bytes, length), loudness, loudness * 0.01) << what;
        }
    }
    PrefetchSoundSample("./data/elsewhere.mp3"); // another file's prefetch is not taken
    EXPECT_TRUE(LoadSoundSample(tracks[0].c_str()));
    unsigned length = 0;
    EXPECT_NE(SoundSampleForTest(&length), nullptr);
}

// A file longer than the limit is decoded only up to it, at any rate and on either path, and
// plays its first soundMaxSeconds with one line on stderr that says so.
TEST_F(SoundFileTest, LongFileIsCutAtTheLimitAndSaysSo) {
    struct Case {
        int rate;
        bool ahead;
    };
    const Case cases[] = {{32000, true}, {44100, false}};
    ASSERT_TRUE(StartSoundSystem());
    for (const Case& c : cases) {
        const fs::path track = dir / ("long" + std::to_string(c.rate) + ".mp3");
        WriteMp3(track, c.rate, soundMaxSeconds + 60);
        if (c.ahead)
            PrefetchSoundSample(track.c_str());
        testing::internal::CaptureStderr();
        EXPECT_TRUE(LoadSoundSample(track.c_str())) << c.rate;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "frostlume: " + track.string() + " is longer than " +
                      std::to_string(soundMaxSeconds / 60) + " minutes: only its first " +
                      std::to_string(soundMaxSeconds / 60) + " minutes play\n")
            << c.rate;
        unsigned length = 0;
        ASSERT_NE(SoundSampleForTest(&length), nullptr) << c.rate;
        // Converted from another rate, the converter may lose a frame now and then.
        const double limit = static_cast<double>(soundMaxSeconds) * 44100 * 4;
        EXPECT_NEAR(length, limit, c.rate == 44100 ? 0.0 : limit * 0.001) << c.rate;
        fs::remove(track);
    }
}

// The decoder both desktops share: at the file's own rate (Linux, whose mixer converts after) or
// resampled by libmpg123 to the rate asked for (Windows), a mono file doubled to stereo, cut at
// exactly soundMaxSeconds of the rate it gives; a file with no MP3 sound says so.
TEST_F(SoundFileTest, DecoderGivesTheRateAskedForAndCutsAtTheLimit) {
    WriteMp3(dir / "short.mp3", 32000, 3);
    WriteMp3(dir / "long.mp3", 32000, soundMaxSeconds + 60);
    FILE* text = std::fopen((dir / "text.mp3").c_str(), "wb");
    ASSERT_NE(text, nullptr);
    std::fputs("this is no music at all, only some words in a file\n", text);
    std::fclose(text);
    std::fclose(std::fopen((dir / "empty.mp3").c_str(), "wb"));
    struct Case {
        const char* file;
        long asked;
        Mp3Outcome outcome;
        long rate;
        bool cut;
    };
    const Case cases[] = {
        {"short.mp3", mp3OwnRate, mp3Decoded, 32000, false},
        {"short.mp3", soundMixingRate, mp3Decoded, soundMixingRate, false},
        {"long.mp3", mp3OwnRate, mp3Decoded, 32000, true},
        {"long.mp3", soundMixingRate, mp3Decoded, soundMixingRate, true},
        {"text.mp3", soundMixingRate, mp3NotMp3, 0, false},
        {"empty.mp3", mp3OwnRate, mp3NotMp3, 0, false},
    };
    size_t shortFrames = 0; // at its own rate, from the first case
    for (const Case& c : cases) {
        const std::string what = std::string(c.file) + " at " + std::to_string(c.asked);
        const int fd = open((dir / c.file).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << what;
        const DecodedMp3 sound = DecodeMp3(fd, c.asked);
        close(fd);
        EXPECT_EQ(sound.outcome, c.outcome) << what;
        if (c.outcome != mp3Decoded) {
            EXPECT_EQ(sound.bytes, nullptr) << what;
            EXPECT_STREQ(Mp3FailureReason(sound.outcome), "not an MP3 file") << what;
            continue;
        }
        EXPECT_EQ(Mp3FailureReason(sound.outcome), nullptr) << what;
        ASSERT_NE(sound.bytes, nullptr) << what;
        EXPECT_EQ(sound.rate, c.rate) << what;
        EXPECT_EQ(sound.cut, c.cut) << what;
        const size_t frames = sound.length / 4;
        if (c.cut)
            EXPECT_EQ(frames, static_cast<size_t>(soundMaxSeconds) * c.rate) << what;
        else if (c.asked == mp3OwnRate)
            shortFrames = frames;
        else // the same sound, resampled: its length in time kept to a few frames
            EXPECT_NEAR(static_cast<double>(frames),
                        static_cast<double>(shortFrames) * c.rate / 32000.0, 4.0)
                << what;
        EXPECT_GT(Loudness(sound.bytes, sound.length), 1000.0) << what;
        const int16_t* samples = reinterpret_cast<const int16_t*>(sound.bytes);
        size_t unlike = 0;
        for (size_t i = 0; i < frames; ++i)
            unlike += samples[2 * i] != samples[2 * i + 1];
        EXPECT_EQ(unlike, 0u) << what << ": the mono file's two channels differ";
        free(sound.bytes);
    }
}

// A creation that fails never reaches the sound system: with a library that would be refused
// and a driver that cannot start, reaching it would end the process.
TEST_F(MusicTest, FailedCreationLeavesSoundAlone) {
    SetSoundVersionForTest(1);
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    for (const char* step : {"register", "window", "pixelformat", "context", "current"}) {
        for (bool fullscreen : {false, true}) {
            NullSysReset();
            NullSysFail(step);
            EXPECT_FALSE(CreateDemoWindow("Frostlume !!!", 800, 600, 32, fullscreen)) << step;
            EXPECT_EQ(std::string(NullSysLog()).find("FMOD"), std::string::npos) << step;
            EXPECT_FALSE(soundStarted) << step;
        }
    }
}

} // namespace
