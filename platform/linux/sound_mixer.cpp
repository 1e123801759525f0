// Sound output through SDL_mixer. MP3 files decode through libmpg123 at their own rate, as the
// mixer's own loader decodes them (sound_file.h), honouring the encoder delay and padding in the
// file's info tag, so a sample loops with no gap at its seam; SDL's converter then brings a file
// of another rate to the mixing rate. A track can be decoded ahead on a thread of its own
// (sound_prefetch.h), as the mixer would decode it (exactly so at the mixing rate), up to
// soundMaxSeconds.
#include "platform/sound.h"
#include "platform/desktop/sound_testing.h"
#include "platform/desktop/sound_file.h"
#include "platform/desktop/sound_prefetch.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

static const int mixingRate = soundMixingRate;
static const int mixingChannels = 32;
static const int bufferFrames = 2048;

// The module's state: the mixer and the looping sample; the prefetch is sound_prefetch.cpp's.
static struct {
    int versionForTest; // 0: report the library's own version
    bool audioOpen;
    Mix_Chunk* sample;
    Uint8* sampleBytes; // the sample's own copy of its sound when the mixer did not make it
} mixer;

// Converts 16-bit stereo sound at fromRate into the given format with SDL's audio stream, the
// converter the mixer's own loader uses, a piece at a time: no more memory than the result
// takes. The converter's output depends a little on the pieces it is fed, so the result can
// differ from the mixer's by a few frames of length and its rounding. Frees bytes; nullptr when
// memory runs out.
static Uint8* ConvertSound(Uint8* bytes, size_t* length, int fromRate, SDL_AudioFormat format,
                           int channels, int rate) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16SYS, 2, fromRate, format, static_cast<Uint8>(channels), rate);
    const size_t frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * static_cast<size_t>(channels);
    const double frames = static_cast<double>(*length / 4) * rate / fromRate + 4096.0;
    const size_t capacity = static_cast<size_t>(frames) * frameBytes;
    Uint8* converted = nullptr;
    if (stream && frames * static_cast<double>(frameBytes) < UINT32_MAX)
        converted = static_cast<Uint8*>(malloc(capacity));
    const size_t piece = 256 * 1024;
    size_t at = 0, done = 0;
    bool flushed = false, ok = converted != nullptr;
    while (ok && !flushed) {
        int fed = 0;
        if (at < *length) {
            const size_t put = *length - at < piece ? *length - at : piece;
            fed = SDL_AudioStreamPut(stream, bytes + at, static_cast<int>(put));
            at += put;
        } else {
            fed = SDL_AudioStreamFlush(stream);
            flushed = true;
        }
        int got = 0;
        while (fed == 0 && done < capacity) {
            const size_t room = capacity - done < piece ? capacity - done : piece;
            got = SDL_AudioStreamGet(stream, converted + done, static_cast<int>(room));
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        ok = fed == 0 && got >= 0;
    }
    if (!ok) {
        free(converted);
        converted = nullptr;
    }
    if (stream)
        SDL_FreeAudioStream(stream);
    free(bytes);
    *length = done;
    return converted;
}

// Decodes at the file's own rate, as the mixer's loader does; the sound system opens at the
// mixing rate, so a file at another rate is converted here, ahead, and not at the end of loading.
DecodedMp3 DecodeSoundForOutput(int fd) {
    DecodedMp3 sound = DecodeMp3(fd, mp3OwnRate);
    if (sound.outcome == mp3Decoded && sound.rate != mixingRate) {
        sound.bytes = ConvertSound(sound.bytes, &sound.length, static_cast<int>(sound.rate),
                                   AUDIO_S16SYS, 2, mixingRate);
        sound.rate = mixingRate;
        if (!sound.bytes)
            sound.outcome = mp3NoMemory;
    }
    return sound;
}

// Makes a sample of the prefetched sound in the mixer's output format; false when it cannot.
static bool SampleFromPrefetch() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return false;
    size_t length = 0;
    mixer.sampleBytes = TakePrefetchedSound(&length);
    if (rate != mixingRate || format != AUDIO_S16SYS || channels != 2)
        mixer.sampleBytes =
            ConvertSound(mixer.sampleBytes, &length, mixingRate, format, channels, rate);
    if (mixer.sampleBytes)
        mixer.sample = Mix_QuickLoad_RAW(mixer.sampleBytes, static_cast<Uint32>(length));
    return mixer.sample != nullptr;
}

static void FreeSample() {
    if (mixer.sample) {
        Mix_HaltChannel(-1); // no channel may go on reading the old sample
        Mix_FreeChunk(mixer.sample);
        mixer.sample = nullptr;
    }
    free(mixer.sampleBytes);
    mixer.sampleBytes = nullptr;
}

static int VersionNumber(int major, int minor, int patch) {
    return major * 1000000 + minor * 1000 + patch;
}

int GetSoundVersion() {
    if (mixer.versionForTest != 0) {
        return mixer.versionForTest;
    }
    const SDL_version* linked = Mix_Linked_Version();
    return VersionNumber(linked->major, linked->minor, linked->patch);
}

int GetLowestSoundVersion() {
    return VersionNumber(SDL_MIXER_MAJOR_VERSION, SDL_MIXER_MINOR_VERSION, SDL_MIXER_PATCHLEVEL);
}

void SetSoundVersionForTest(int version) {
    mixer.versionForTest = version;
}

bool StartSoundSystem() {
    if (mixer.audioOpen) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SetSoundFailure(SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(mixingRate, MIX_DEFAULT_FORMAT, 2, bufferFrames) != 0) {
        SetSoundFailure(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(mixingChannels);
    mixer.audioOpen = true;
    return true;
}

bool LoadSoundSample(const char* path) {
    if (!mixer.audioOpen)
        return LoadWithoutOutput();
    bool loaded = false;
    DecodeAhead(path);
    FreeSample();
    if (PrefetchedState() == prefetchDecoded) {
        loaded = SampleFromPrefetch();
        if (loaded)
            TellCut(path);
        else
            SetSoundFailure("the sound does not fit the output format");
    } else if (PrefetchedState() == prefetchNotMp3) {
        // The mixer's loader knows other formats; it reads only regular files.
        const int fd = OpenSoundFile(path);
        if (fd >= 0) {
            close(fd);
            mixer.sample = Mix_LoadWAV(path);
            loaded = mixer.sample != nullptr;
            if (!loaded)
                SetSoundFailure(Mix_GetError());
        }
    }
    if (!loaded)
        FreeSample();
    DropPrefetchedSound();
    return loaded;
}

const unsigned char* SoundSampleForTest(unsigned* length) {
    *length = mixer.sample ? mixer.sample->alen : 0;
    return mixer.sample ? mixer.sample->abuf : nullptr;
}

void PlaySoundSampleLooping(int channel) {
    if (mixer.audioOpen && mixer.sample) {
        Mix_PlayChannel(channel, mixer.sample, -1);
    }
}

void StopSoundSystem() {
    if (!mixer.audioOpen) {
        return;
    }
    FreeSample();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer.audioOpen = false;
}
