// The desktop's sound prefetch (sound_prefetch.h): the track decoded by the sound module's own
// DecodeSoundForOutput on a thread of its own, or at its loading, and the failure reason that
// every step of the sound service sets.
#include "platform/desktop/sound_prefetch.h"
#include "platform/report.h"
#include "platform/sound.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A FIFO or device must never block the open; Windows has no such files, opens binary files only
// when asked, and tells a size past 2 GiB only at 64 bits.
#ifdef _WIN32
static const int readFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
static const int readFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

// The module's state: the track decoding in the background until the sound module takes it, and
// the failure reason. The prefetch's thread writes the sound, its state and its own failure
// before it ends; the caller reads them once it has joined the thread.
static struct {
    std::thread* thread;
    char path[4096]; // Linux's PATH_MAX
    PrefetchState state;
    DecodedMp3 sound;        // its bytes nullptr unless state is prefetchDecoded
    char decodeFailure[200]; // why the decode failed, or empty
    // Why the last step failed, for the caller's message.
    char failureReason[200];
} prefetch;
// Set while the prefetch's thread works; the window's thread looks at it without waiting.
static std::atomic<bool> prefetchWorking;

void SetSoundFailure(const char* reason) {
    snprintf(prefetch.failureReason, sizeof prefetch.failureReason, "%s", reason);
}

const char* SoundFailureReason() {
    return prefetch.failureReason;
}

// Opens path only if it is a regular file of sane size; -1 and the reason otherwise.
static int OpenRegularFile(const char* path, const char** reason) {
    const int fd = open(path, readFlags);
    if (fd < 0) {
        *reason = strerror(errno);
        return -1;
    }
#ifdef _WIN32
    struct _stat64 info = {};
    const bool known = _fstat64(fd, &info) == 0;
#else
    struct stat info = {};
    const bool known = fstat(fd, &info) == 0;
#endif
    *reason = SoundFileRefusal(known && S_ISREG(info.st_mode), info.st_size);
    if (*reason) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenSoundFile(const char* path) {
    const char* reason = nullptr;
    const int fd = OpenRegularFile(path, &reason);
    if (fd < 0)
        SetSoundFailure(reason);
    return fd;
}

static void Prefetch() {
    prefetch.sound.cut = false;
    const char* reason = nullptr;
    const int fd = OpenRegularFile(prefetch.path, &reason);
    if (fd < 0) {
        prefetch.state = prefetchUnreadable;
    } else {
        prefetch.sound = DecodeSoundForOutput(fd);
        close(fd);
        const Mp3Outcome outcome = prefetch.sound.outcome;
        prefetch.state = outcome == mp3Decoded    ? prefetchDecoded
                         : outcome == mp3NoMemory ? prefetchNoMemory
                                                  : prefetchNotMp3;
        reason = Mp3FailureReason(outcome);
    }
    snprintf(prefetch.decodeFailure, sizeof prefetch.decodeFailure, "%s", reason ? reason : "");
}

static void PrefetchOnThread() {
    Prefetch();
    prefetchWorking = false;
}

void PrefetchSoundSample(const char* path) {
    if (prefetch.thread || std::strlen(path) >= sizeof prefetch.path)
        return;
    std::strcpy(prefetch.path, path);
    prefetch.state = prefetchNone;
    prefetchWorking = true;
    try {
        prefetch.thread = new std::thread(PrefetchOnThread);
    } catch (const std::exception& error) { // no thread to be had, or no memory for one
        prefetchWorking = false;
        prefetch.thread = nullptr;
        Report("cannot start a thread to decode %s ahead (%s): it is decoded when it is loaded",
               path, error.what());
    }
}

bool SoundPrefetchFinished() {
    return !prefetchWorking;
}

// The decode's failure, if it failed, becomes the reason.
static void TakeDecodeFailure() {
    if (prefetch.decodeFailure[0] != '\0')
        SetSoundFailure(prefetch.decodeFailure);
}

// Waits for a prefetch's thread, if one runs; its failure becomes the reason.
static void FinishPrefetch() {
    if (!prefetch.thread)
        return;
    prefetch.thread->join();
    delete prefetch.thread;
    prefetch.thread = nullptr;
    TakeDecodeFailure();
}

void DecodeAhead(const char* path) {
    const bool started = prefetch.thread != nullptr;
    FinishPrefetch();
    if (started && std::strcmp(path, prefetch.path) == 0)
        return;
    DropPrefetchedSound();
    if (std::strlen(path) >= sizeof prefetch.path) {
        prefetch.state = prefetchUnreadable;
        SetSoundFailure("path too long");
        return;
    }
    std::strcpy(prefetch.path, path);
    Prefetch();
    TakeDecodeFailure();
}

PrefetchState PrefetchedState() {
    return prefetch.state;
}

uint8_t* TakePrefetchedSound(size_t* length) {
    uint8_t* bytes = prefetch.state == prefetchDecoded ? prefetch.sound.bytes : nullptr;
    *length = bytes ? prefetch.sound.length : 0;
    if (bytes)
        prefetch.sound.bytes = nullptr;
    return bytes;
}

void TellCut(const char* path) {
    if (prefetch.state == prefetchDecoded && prefetch.sound.cut)
        Report("%s is longer than %d minutes: only its first %d minutes play", path,
               soundMaxSeconds / 60, soundMaxSeconds / 60);
}

void DropPrefetchedSound() {
    free(prefetch.sound.bytes);
    prefetch.sound.bytes = nullptr;
}

bool LoadWithoutOutput() {
    FinishPrefetch();
    SetSoundFailure("no sound output");
    DropPrefetchedSound();
    return false;
}

int16_t* TakeDecodedSound(const char* path, size_t* frames) {
    DecodeAhead(path);
    size_t length = 0;
    uint8_t* bytes = TakePrefetchedSound(&length);
    *frames = length / 4;
    if (bytes)
        TellCut(path);
    return reinterpret_cast<int16_t*>(bytes);
}

void FreeDecodedSound(int16_t* sound) {
    free(sound);
}
