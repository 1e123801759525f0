// Sound output through SDL_mixer. MP3 files decode through libmpg123 at their own rate, as the
// mixer's own loader decodes them (sound_file.h), honouring the encoder delay and padding in the
// file's info tag, so a sample loops with no gap at its seam; SDL's converter then brings a file
// of another rate to the mixing rate. A track can be decoded ahead on a thread of its own, as the
// mixer would decode it (exactly so at the mixing rate), up to soundMaxSeconds.
#include "platform/sound.h"
#include "platform/desktop/sound_testing.h"
#include "platform/report.h"
#include "platform/desktop/sound_file.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static const int mixingRate = soundMixingRate;
static const int mixingChannels = 32;
static const int bufferFrames = 2048;

enum PrefetchState {
    prefetchNone,
    prefetchDecoded,
    prefetchUnreadable,
    prefetchNotMp3,
    prefetchNoMemory,
};

// The module's state: the mixer, the looping sample, and the prefetch.
static struct {
    int versionForTest; // 0: report the library's own version
    bool audioOpen;
    Mix_Chunk* sample;
    Uint8* sampleBytes; // the sample's own copy of its sound when the mixer did not make it
    // A track decoding in the background, its sound (prefetched) converted to the mixing rate,
    // until LoadSoundSample. The prefetch's thread writes these and the failure before it ends;
    // the caller reads them once it has joined the thread.
    std::thread* prefetchThread;
    char prefetchPath[PATH_MAX];
    PrefetchState prefetchState;
    DecodedMp3 prefetched; // its bytes nullptr unless prefetchState is prefetchDecoded
    // Why the last load failed, for the caller's message.
    char failureReason[200];
} mixer;
// Set while the prefetch's thread works; the window's thread looks at it without waiting.
static std::atomic<bool> prefetchWorking;

static void SetFailure(const char* reason) {
    snprintf(mixer.failureReason, sizeof mixer.failureReason, "%s", reason);
}

// Opens path only if it is a regular file of sane size: a FIFO or a device never blocks here.
static int OpenRegularFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetFailure(strerror(errno));
        return -1;
    }
    struct stat info = {};
    const bool known = fstat(fd, &info) == 0;
    const char* refusal = SoundFileRefusal(known && S_ISREG(info.st_mode), info.st_size);
    if (refusal) {
        SetFailure(refusal);
        close(fd);
        return -1;
    }
    return fd;
}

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

static void Prefetch() {
    mixer.prefetched.cut = false;
    const int fd = OpenRegularFile(mixer.prefetchPath);
    if (fd < 0) {
        mixer.prefetchState = prefetchUnreadable;
        return;
    }
    mixer.prefetched = DecodeMp3(fd, mp3OwnRate);
    close(fd);
    const Mp3Outcome outcome = mixer.prefetched.outcome;
    // Another format than MP3 is the mixer's own loader's to try.
    mixer.prefetchState = outcome == mp3Decoded    ? prefetchDecoded
                          : outcome == mp3NoMemory ? prefetchNoMemory
                                                   : prefetchNotMp3;
    // The sound system opens at the mixing rate, so a file at another rate is converted here,
    // ahead, and not at the end of loading.
    if (mixer.prefetchState == prefetchDecoded && mixer.prefetched.rate != mixingRate) {
        mixer.prefetched.bytes =
            ConvertSound(mixer.prefetched.bytes, &mixer.prefetched.length,
                         static_cast<int>(mixer.prefetched.rate), AUDIO_S16SYS, 2, mixingRate);
        mixer.prefetched.rate = mixingRate;
        if (!mixer.prefetched.bytes)
            mixer.prefetchState = prefetchNoMemory;
    }
    if (mixer.prefetchState == prefetchNoMemory)
        SetFailure(Mp3FailureReason(mp3NoMemory));
}

// Says on stderr that the sound just decoded is only the beginning of its file.
static void TellCut(const char* path) {
    if (mixer.prefetchState == prefetchDecoded && mixer.prefetched.cut)
        Report("%s is longer than %d minutes: only its first %d minutes play", path,
               soundMaxSeconds / 60, soundMaxSeconds / 60);
}

// Makes a sample of the prefetched sound in the mixer's output format; false when it cannot.
static bool SampleFromPrefetch() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return false;
    size_t length = mixer.prefetched.length;
    mixer.sampleBytes = mixer.prefetched.bytes;
    mixer.prefetched.bytes = nullptr;
    if (rate != mixer.prefetched.rate || format != AUDIO_S16SYS || channels != 2)
        mixer.sampleBytes =
            ConvertSound(mixer.sampleBytes, &length, static_cast<int>(mixer.prefetched.rate),
                         format, channels, rate);
    if (mixer.sampleBytes)
        mixer.sample = Mix_QuickLoad_RAW(mixer.sampleBytes, static_cast<Uint32>(length));
    return mixer.sample != nullptr;
}

// Waits for a prefetch of path, if one was started; false when there was none for path.
static bool FinishPrefetch(const char* path) {
    if (!mixer.prefetchThread)
        return false;
    mixer.prefetchThread->join();
    delete mixer.prefetchThread;
    mixer.prefetchThread = nullptr;
    return std::strcmp(path, mixer.prefetchPath) == 0;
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
        SetFailure(SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(mixingRate, MIX_DEFAULT_FORMAT, 2, bufferFrames) != 0) {
        SetFailure(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(mixingChannels);
    mixer.audioOpen = true;
    return true;
}

static void PrefetchOnThread() {
    Prefetch();
    prefetchWorking = false;
}

void PrefetchSoundSample(const char* path) {
    if (mixer.prefetchThread || std::strlen(path) >= sizeof mixer.prefetchPath)
        return;
    std::strcpy(mixer.prefetchPath, path);
    mixer.prefetchState = prefetchNone;
    prefetchWorking = true;
    try {
        mixer.prefetchThread = new std::thread(PrefetchOnThread);
    } catch (const std::exception& error) { // no thread to be had, or no memory for one
        prefetchWorking = false;
        mixer.prefetchThread = nullptr;
        Report("cannot start a thread to decode %s ahead (%s): it is decoded when it is loaded",
               path, error.what());
    }
}

bool SoundPrefetchFinished() {
    return !prefetchWorking;
}

// Waits for the prefetch of path, or decodes path now when none was started for it.
static void DecodeAhead(const char* path) {
    if (FinishPrefetch(path))
        return;
    free(mixer.prefetched.bytes);
    mixer.prefetched.bytes = nullptr;
    if (std::strlen(path) >= sizeof mixer.prefetchPath) {
        mixer.prefetchState = prefetchUnreadable;
        SetFailure("path too long");
        return;
    }
    std::strcpy(mixer.prefetchPath, path);
    Prefetch();
}

bool LoadSoundSample(const char* path) {
    bool loaded = false;
    if (mixer.audioOpen) {
        DecodeAhead(path);
        FreeSample();
        if (mixer.prefetchState == prefetchDecoded) {
            loaded = SampleFromPrefetch();
            if (loaded)
                TellCut(path);
            else
                SetFailure("the sound does not fit the output format");
        } else if (mixer.prefetchState == prefetchNotMp3) {
            // The mixer's loader knows other formats; it reads only regular files.
            const int fd = OpenRegularFile(path);
            if (fd >= 0) {
                close(fd);
                mixer.sample = Mix_LoadWAV(path);
                loaded = mixer.sample != nullptr;
                if (!loaded)
                    SetFailure(Mix_GetError());
            }
        }
        if (!loaded)
            FreeSample();
    } else {
        FinishPrefetch(path);
        SetFailure("no sound output");
    }
    free(mixer.prefetched.bytes);
    mixer.prefetched.bytes = nullptr;
    return loaded;
}

const char* SoundFailureReason() {
    return mixer.failureReason;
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

int16_t* TakeDecodedSound(const char* path, size_t* frames) {
    *frames = 0;
    DecodeAhead(path);
    Uint8* bytes = mixer.prefetched.bytes;
    size_t length = mixer.prefetched.length;
    mixer.prefetched.bytes = nullptr;
    if (mixer.prefetchState != prefetchDecoded || !bytes)
        return nullptr;
    TellCut(path);
    *frames = length / 4;
    return reinterpret_cast<int16_t*>(bytes);
}

void FreeDecodedSound(int16_t* sound) {
    free(sound);
}
