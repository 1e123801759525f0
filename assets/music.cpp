// Music playback: one track, looped for the whole run; nothing else touches sound.
#include "assets/music.h"

#include "assets/data_files.h"
#include "platform/data_root.h"
#include "platform/sound.h"
#include "platform/sys.h"
#include "platform/report.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool soundStarted = false;

static const int musicChannel = 0;
static char musicPath[PATH_MAX]; // below the data root; empty when no such path can be made

// Tells the user and ends the process at once: no teardown runs after a sound failure.
[[noreturn]] static void FailSound(const char* text) {
    SysShowMessageBox(text, "Error", SYS_MB_OK | SYS_MB_ICONERROR);
    std::exit(1);
}

// Finds the music's path below the data root; false, with a line on stderr, when it is too long.
static bool FindMusicPath() {
    if (MakeDataPath(dataMusicFile, musicPath, sizeof musicPath))
        return true;
    Report("cannot load %s: %s", dataMusicFile, strerror(errno));
    musicPath[0] = '\0';
    return false;
}

void PrefetchMusic() {
    if (MakeDataPath(dataMusicFile, musicPath, sizeof musicPath))
        PrefetchSoundSample(musicPath);
}

bool InitSound() {
    if (GetSoundVersion() < GetLowestSoundVersion()) {
        FailSound("FMOD version error.");
    }
    if (!StartSoundSystem()) {
        Report("cannot start the sound system: %s", SoundFailureReason());
        FailSound("FMOD init error.");
    }
    soundStarted = true;
    return true;
}

void StartMusic() {
    // Unreadable or missing: the demo runs on in silence, with a word on stderr.
    if (FindMusicPath() && !LoadSoundSample(musicPath))
        Report("cannot load %s: %s", musicPath, SoundFailureReason());
    PlaySoundSampleLooping(musicChannel);
}

int16_t* DecodeMusic(size_t* frames) {
    return FindMusicPath() ? TakeDecodedSound(musicPath, frames) : nullptr;
}

void FreeMusic(int16_t* sound) {
    FreeDecodedSound(sound);
}

void CloseSound() {
    StopSoundSystem();
    soundStarted = false;
}
