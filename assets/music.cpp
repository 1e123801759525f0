// Music playback: one track, looped for the whole run; nothing else touches sound.
#include "assets/music.h"

#include "platform/sound.h"
#include "platform/sys.h"

#include <cstdlib>

bool soundStarted = false;

static const char* const musicFile = "./data/namaste.mp3";
static const int musicChannel = 0;

// Tells the user and ends the process at once: no teardown runs after a sound failure.
[[noreturn]] static void FailSound(const char* text) {
    SysShowMessageBox(text, "Error", SYS_MB_OK | SYS_MB_ICONERROR);
    std::exit(1);
}

void PrefetchMusic() {
    PrefetchSoundSample(musicFile);
}

bool InitSound() {
    if (GetSoundVersion() < GetLowestSoundVersion()) {
        FailSound("FMOD version error.");
    }
    if (!StartSoundSystem()) {
        FailSound("FMOD init error.");
    }
    soundStarted = true;
    return true;
}

void StartMusic() {
    LoadSoundSample(musicFile); // unreadable or missing: the demo runs on in silence
    PlaySoundSampleLooping(musicChannel);
}

int16_t* DecodeMusic(size_t* frames) {
    return TakeDecodedSound(musicFile, frames);
}

void FreeMusic(int16_t* sound) {
    FreeDecodedSound(sound);
}

void CloseSound() {
    StopSoundSystem();
    soundStarted = false;
}
