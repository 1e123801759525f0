// Starting the sound system and the music against the scripted window system, which writes each
// message box as "caption: text" on stderr. The sound output goes to SDL's dummy audio driver.
#include "app/window.h"
#include "assets/music.h"
#include "platform/sound.h"
#include "platform/sys_null.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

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
        const char* content; // nullptr: no file; "/": a folder in its place
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not sound", "this is no music at all, only some words in a file\n"},
        {"a folder", "/"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        if (c.content && c.content[0] == '/') {
            fs::create_directory(dir / "data" / "namaste.mp3");
        } else if (c.content) {
            FILE* file = std::fopen((dir / "data" / "namaste.mp3").c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.content, file);
            std::fclose(file);
        }
        fs::current_path(dir);
        NullSysReset();
        EXPECT_TRUE(InitSound()) << c.what;
        StartMusic();
        CloseSound();
        fs::current_path(home);
        EXPECT_EQ(std::string(NullSysLog()), "") << c.what;
    }
    fs::remove_all(dir);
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
