// Starting the sound system and the music against the scripted window system, which writes each
// message box as "caption: text" on stderr. The sound output goes to SDL's dummy audio driver.
#include "app/window.h"
#include "assets/music.h"
#include "platform/sound.h"
#include "platform/sound_testing.h"
#include "platform/sys_null.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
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

TEST_F(MusicTest, SoundSystemThatDoesNotStartTellsAndExitsWithOne) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EXIT(InitSound(), ::testing::ExitedWithCode(1), "^Error: FMOD init error\\.\n$");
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

// Decoding ahead gives exactly the sound the mixer's own loader makes of the track.
TEST_F(MusicTest, PrefetchedTrackIsTheMixersOwnDecoding) {
    const char* track = "./data/namaste.mp3";
    ASSERT_TRUE(StartSoundSystem());
    ASSERT_TRUE(LoadSoundSample(track));
    unsigned length = 0;
    const unsigned char* bytes = SoundSampleForTest(&length);
    const std::vector<unsigned char> direct(bytes, bytes + length);
    ASSERT_GT(direct.size(), 0u);
    PrefetchSoundSample(track);
    ASSERT_TRUE(LoadSoundSample(track));
    bytes = SoundSampleForTest(&length);
    EXPECT_TRUE(std::vector<unsigned char>(bytes, bytes + length) == direct);
    PrefetchSoundSample("./data/elsewhere.mp3"); // another file's prefetch is not taken
    EXPECT_TRUE(LoadSoundSample(track));
    EXPECT_EQ(SoundSampleForTest(&length) != nullptr, true);
    EXPECT_EQ(length, direct.size());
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
