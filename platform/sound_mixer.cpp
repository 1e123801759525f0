// Sound output through SDL_mixer. MP3 files decode through libmpg123, which honours the encoder
// delay and padding in the file's info tag, so a sample loops with no gap at its seam.
#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

static const int MIXING_RATE = 44100;
static const int MIXING_CHANNELS = 32;
static const int BUFFER_FRAMES = 2048;

static int versionForTest; // 0: report the library's own version
static bool audioOpen;
static Mix_Chunk* sample;

static int VersionNumber(int major, int minor, int patch) {
    return major * 1000000 + minor * 1000 + patch;
}

int GetSoundVersion() {
    if (versionForTest != 0) {
        return versionForTest;
    }
    const SDL_version* linked = Mix_Linked_Version();
    return VersionNumber(linked->major, linked->minor, linked->patch);
}

int GetLowestSoundVersion() {
    return VersionNumber(SDL_MIXER_MAJOR_VERSION, SDL_MIXER_MINOR_VERSION, SDL_MIXER_PATCHLEVEL);
}

void SetSoundVersionForTest(int version) {
    versionForTest = version;
}

bool StartSoundSystem() {
    if (audioOpen) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    if (Mix_OpenAudio(MIXING_RATE, MIX_DEFAULT_FORMAT, 2, BUFFER_FRAMES) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(MIXING_CHANNELS);
    audioOpen = true;
    return true;
}

bool LoadSoundSample(const char* path) {
    if (!audioOpen) {
        return false;
    }
    if (sample) {
        Mix_HaltChannel(-1); // no channel may go on reading the old sample
        Mix_FreeChunk(sample);
    }
    sample = Mix_LoadWAV(path);
    return sample != nullptr;
}

void PlaySoundSampleLooping(int channel) {
    if (audioOpen && sample) {
        Mix_PlayChannel(channel, sample, -1);
    }
}

void StopSoundSystem() {
    if (!audioOpen) {
        return;
    }
    Mix_HaltChannel(-1);
    if (sample) {
        Mix_FreeChunk(sample);
        sample = nullptr;
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOpen = false;
}
