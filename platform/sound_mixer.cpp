// Sound output through SDL_mixer. MP3 files decode through libmpg123, which honours the encoder
// delay and padding in the file's info tag, so a sample loops with no gap at its seam. A track
// can be decoded ahead on a thread of its own, exactly as the mixer would decode it.
#include "platform/sound.h"
#include "platform/sound_testing.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static const int mixingRate = 44100;
static const int mixingChannels = 32;
static const int bufferFrames = 2048;
static const long maxSoundFileBytes = 256L * 1024 * 1024;

enum PrefetchState { prefetchNone, prefetchDecoded, prefetchUnreadable, prefetchNotMp3 };

static int versionForTest; // 0: report the library's own version
static bool audioOpen;
static Mix_Chunk* sample;
static Uint8* sampleBytes; // the sample's own copy of its sound when the mixer did not make it

// A track decoding in the background: 16-bit stereo at its own rate, until LoadSoundSample.
static std::thread* prefetchThread;
static char prefetchPath[PATH_MAX];
static PrefetchState prefetchState;
static Uint8* prefetchBytes;
static size_t prefetchLength;
static long prefetchRate;

// Why the last load failed, for the caller's message; the prefetch writes it before it ends.
static char failureReason[200];

static void SetFailure(const char* reason) {
    snprintf(failureReason, sizeof failureReason, "%s", reason);
}

// Opens path only if it is a regular file of sane size: a FIFO or a device never blocks here.
static int OpenRegularFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetFailure(strerror(errno));
        return -1;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSoundFileBytes) {
        SetFailure(!S_ISREG(info.st_mode) ? "not a regular file" : "file larger than 256 MiB");
        close(fd);
        return -1;
    }
    return fd;
}

// Decodes the whole file the way the mixer's own MP3 loader does (libmpg123, gapless).
static PrefetchState DecodeMp3(int fd) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return prefetchNotMp3;
    PrefetchState state = prefetchNotMp3;
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    for (long allowed : {44100L, 48000L, 32000L, 22050L, 24000L, 16000L, 11025L, 12000L, 8000L})
        mpg123_format(handle, allowed, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_fd(handle, fd) == MPG123_OK &&
        mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK) {
        size_t capacity = 0, length = 0, got = 0;
        Uint8* bytes = nullptr;
        int result = MPG123_OK;
        while (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
            if (capacity - length < 65536) {
                capacity = capacity ? capacity * 2 : 16 * 1024 * 1024;
                Uint8* grown = static_cast<Uint8*>(SDL_realloc(bytes, capacity));
                if (!grown)
                    break;
                bytes = grown;
            }
            result = mpg123_read(handle, bytes + length, capacity - length, &got);
            length += got;
        }
        if (result == MPG123_DONE && length > 0) {
            prefetchBytes = bytes;
            prefetchLength = length;
            prefetchRate = rate;
            state = prefetchDecoded;
        } else {
            SDL_free(bytes);
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return state;
}

static void Prefetch() {
    const int fd = OpenRegularFile(prefetchPath);
    if (fd < 0) {
        prefetchState = prefetchUnreadable;
        return;
    }
    prefetchState = DecodeMp3(fd);
    close(fd);
}

// Makes a sample of the prefetched sound in the mixer's output format; false when it cannot.
static bool SampleFromPrefetch() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return false;
    if (rate == prefetchRate && format == AUDIO_S16SYS && channels == 2) {
        sampleBytes = prefetchBytes;
        prefetchBytes = nullptr;
        sample = Mix_QuickLoad_RAW(sampleBytes, static_cast<Uint32>(prefetchLength));
    } else {
        SDL_AudioCVT convert;
        if (SDL_BuildAudioCVT(&convert, AUDIO_S16SYS, 2, static_cast<int>(prefetchRate), format,
                              static_cast<Uint8>(channels), rate) < 0 ||
            prefetchLength > static_cast<size_t>(INT_MAX / convert.len_mult))
            return false;
        convert.len = static_cast<int>(prefetchLength);
        sampleBytes = static_cast<Uint8*>(SDL_malloc(prefetchLength * convert.len_mult));
        if (!sampleBytes)
            return false;
        std::memcpy(sampleBytes, prefetchBytes, prefetchLength);
        convert.buf = sampleBytes;
        if (SDL_ConvertAudio(&convert) != 0)
            return false;
        sample = Mix_QuickLoad_RAW(sampleBytes, static_cast<Uint32>(convert.len_cvt));
    }
    return sample != nullptr;
}

// Waits for a prefetch of path, if one was started; false when there was none for path.
static bool FinishPrefetch(const char* path) {
    if (!prefetchThread)
        return false;
    prefetchThread->join();
    delete prefetchThread;
    prefetchThread = nullptr;
    return std::strcmp(path, prefetchPath) == 0;
}

static void FreeSample() {
    if (sample) {
        Mix_HaltChannel(-1); // no channel may go on reading the old sample
        Mix_FreeChunk(sample);
        sample = nullptr;
    }
    SDL_free(sampleBytes);
    sampleBytes = nullptr;
}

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
    if (Mix_OpenAudio(mixingRate, MIX_DEFAULT_FORMAT, 2, bufferFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(mixingChannels);
    audioOpen = true;
    return true;
}

void PrefetchSoundSample(const char* path) {
    if (prefetchThread || std::strlen(path) >= sizeof prefetchPath)
        return;
    std::strcpy(prefetchPath, path);
    prefetchState = prefetchNone;
    prefetchThread = new std::thread(Prefetch);
}

bool LoadSoundSample(const char* path) {
    const bool prefetched = FinishPrefetch(path);
    const PrefetchState state = prefetched ? prefetchState : prefetchNone;
    bool loaded = false;
    if (audioOpen) {
        FreeSample();
        if (state == prefetchDecoded) {
            loaded = SampleFromPrefetch();
            if (!loaded)
                SetFailure("the sound does not fit the output format");
        } else if (state == prefetchNotMp3 || state == prefetchNone) {
            // The mixer's loader knows other formats; it reads only regular files.
            const int fd = OpenRegularFile(path);
            if (fd >= 0) {
                close(fd);
                sample = Mix_LoadWAV(path);
                loaded = sample != nullptr;
                if (!loaded)
                    SetFailure(Mix_GetError());
            }
        }
        if (!loaded)
            FreeSample();
    } else {
        SetFailure("no sound output");
    }
    SDL_free(prefetchBytes);
    prefetchBytes = nullptr;
    return loaded;
}

const char* SoundFailureReason() {
    return failureReason;
}

const unsigned char* SoundSampleForTest(unsigned* length) {
    *length = sample ? sample->alen : 0;
    return sample ? sample->abuf : nullptr;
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
    FreeSample();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioOpen = false;
}

int16_t* TakeDecodedSound(const char* path, size_t* frames) {
    *frames = 0;
    if (!FinishPrefetch(path)) {
        if (std::strlen(path) >= sizeof prefetchPath)
            return nullptr;
        std::strcpy(prefetchPath, path);
        Prefetch();
    }
    Uint8* bytes = prefetchBytes;
    size_t length = prefetchLength;
    prefetchBytes = nullptr;
    if (prefetchState != prefetchDecoded || !bytes)
        return nullptr;
    if (prefetchRate != mixingRate) {
        // The conversion the mixer's copy gets when its output rate differs from the file's.
        SDL_AudioCVT convert;
        Uint8* converted = nullptr;
        if (SDL_BuildAudioCVT(&convert, AUDIO_S16SYS, 2, static_cast<int>(prefetchRate),
                              AUDIO_S16SYS, 2, mixingRate) >= 0 &&
            length <= static_cast<size_t>(INT_MAX / convert.len_mult))
            converted = static_cast<Uint8*>(SDL_malloc(length * convert.len_mult));
        if (converted) {
            std::memcpy(converted, bytes, length);
            convert.len = static_cast<int>(length);
            convert.buf = converted;
            if (SDL_ConvertAudio(&convert) == 0) {
                length = static_cast<size_t>(convert.len_cvt);
            } else {
                SDL_free(converted);
                converted = nullptr;
            }
        }
        SDL_free(bytes);
        bytes = converted;
        if (!bytes)
            return nullptr;
    }
    *frames = length / 4;
    return reinterpret_cast<int16_t*>(bytes);
}

void FreeDecodedSound(int16_t* sound) {
    SDL_free(sound);
}
