// Sound output through the system's waveOut device, which every Windows has: the music is decoded
// by libmpg123 into 44100 Hz 16-bit stereo (sound_file.h, as on Linux, honouring the encoder delay
// and padding in the file's info tag; libmpg123 itself resamples a file of another rate and
// doubles a mono one), handed to the device whole, and looped by the device itself, so the seam
// has no gap. A track can be decoded ahead on a thread of its own, up to soundMaxSeconds.
#include "platform/sound.h"
#include "platform/desktop/sound_testing.h"
#include "platform/report.h"
#include "platform/desktop/sound_file.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <thread>

// waveOut has no version of its own to check: the one the program was built for is the one it has.
static const int builtVersion = 1000000;

enum PrefetchState { prefetchNone, prefetchDecoded, prefetchUnreadable, prefetchNoMemory };

// The module's state: the device, the looping sample, and the prefetch.
static struct {
    int versionForTest; // 0: report the built version
    HWAVEOUT device;
    WAVEHDR loopHeader;
    bool headerPrepared;
    uint8_t* sampleBytes; // the loaded sample, 16-bit stereo at the mixing rate
    size_t sampleLength;
    // A track decoding in the background, its sound (prefetched) at the mixing rate, until
    // LoadSoundSample. The prefetch's thread writes these and the failure before it ends; the
    // caller reads them once it has joined the thread.
    std::thread* prefetchThread;
    char prefetchPath[4096];
    PrefetchState prefetchState;
    DecodedMp3 prefetched; // its bytes nullptr unless prefetchState is prefetchDecoded
    // Why the last load failed, for the caller's message.
    char failureReason[200];
} player;
// Set while the prefetch's thread works; the window's thread looks at it without waiting.
static std::atomic<bool> prefetchWorking;

static void SetFailure(const char* reason) {
    snprintf(player.failureReason, sizeof player.failureReason, "%s", reason);
}

// Opens path only if it is a regular file of sane size; the size is read at 64 bits.
static int OpenRegularFile(const char* path) {
    const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        SetFailure(strerror(errno));
        return -1;
    }
    struct _stat64 info = {};
    const bool known = _fstat64(fd, &info) == 0;
    const char* refusal = SoundFileRefusal(known && (info.st_mode & _S_IFREG), info.st_size);
    if (refusal) {
        SetFailure(refusal);
        _close(fd);
        return -1;
    }
    return fd;
}

static void Prefetch() {
    player.prefetched.cut = false;
    const int fd = OpenRegularFile(player.prefetchPath);
    if (fd < 0) {
        player.prefetchState = prefetchUnreadable;
        return;
    }
    player.prefetched = DecodeMp3(fd, soundMixingRate);
    _close(fd);
    const Mp3Outcome outcome = player.prefetched.outcome;
    player.prefetchState = outcome == mp3Decoded    ? prefetchDecoded
                           : outcome == mp3NoMemory ? prefetchNoMemory
                                                    : prefetchUnreadable;
    if (outcome != mp3Decoded)
        SetFailure(Mp3FailureReason(outcome));
}

static bool FinishPrefetch(const char* path) {
    if (!player.prefetchThread)
        return false;
    player.prefetchThread->join();
    delete player.prefetchThread;
    player.prefetchThread = nullptr;
    return strcmp(path, player.prefetchPath) == 0;
}

static void DecodeAhead(const char* path) {
    if (FinishPrefetch(path))
        return;
    free(player.prefetched.bytes);
    player.prefetched.bytes = nullptr;
    if (strlen(path) >= sizeof player.prefetchPath) {
        player.prefetchState = prefetchUnreadable;
        SetFailure("path too long");
        return;
    }
    strcpy(player.prefetchPath, path);
    Prefetch();
}

static void TellCut(const char* path) {
    if (player.prefetchState == prefetchDecoded && player.prefetched.cut)
        Report("%s is longer than %d minutes: only its first %d minutes play", path,
               soundMaxSeconds / 60, soundMaxSeconds / 60);
}

static void FreeSample() {
    if (player.device)
        waveOutReset(player.device);
    if (player.headerPrepared)
        waveOutUnprepareHeader(player.device, &player.loopHeader, sizeof player.loopHeader);
    player.headerPrepared = false;
    free(player.sampleBytes);
    player.sampleBytes = nullptr;
    player.sampleLength = 0;
}

int GetSoundVersion() {
    return player.versionForTest != 0 ? player.versionForTest : builtVersion;
}

int GetLowestSoundVersion() {
    return builtVersion;
}

void SetSoundVersionForTest(int version) {
    player.versionForTest = version;
}

bool StartSoundSystem() {
    if (player.device)
        return true;
    if (waveOutGetNumDevs() == 0) {
        SetFailure("no sound output device");
        return false;
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = soundMixingRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = soundMixingRate * 4;
    if (waveOutOpen(&player.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        player.device = nullptr;
        SetFailure("the sound device refused 44100 Hz 16-bit stereo");
        return false;
    }
    return true;
}

static void PrefetchOnThread() {
    Prefetch();
    prefetchWorking = false;
}

void PrefetchSoundSample(const char* path) {
    if (player.prefetchThread || strlen(path) >= sizeof player.prefetchPath)
        return;
    strcpy(player.prefetchPath, path);
    player.prefetchState = prefetchNone;
    prefetchWorking = true;
    try {
        player.prefetchThread = new std::thread(PrefetchOnThread);
    } catch (const std::exception& error) { // no thread to be had, or no memory for one
        prefetchWorking = false;
        player.prefetchThread = nullptr;
        Report("cannot start a thread to decode %s ahead (%s): it is decoded when it is loaded",
               path, error.what());
    }
}

bool SoundPrefetchFinished() {
    return !prefetchWorking;
}

bool LoadSoundSample(const char* path) {
    bool loaded = false;
    if (player.device) {
        DecodeAhead(path);
        FreeSample();
        if (player.prefetchState == prefetchDecoded) {
            player.sampleBytes = player.prefetched.bytes;
            player.sampleLength = player.prefetched.length;
            player.prefetched.bytes = nullptr;
            loaded = true;
            TellCut(path);
        }
    } else {
        FinishPrefetch(path);
        SetFailure("no sound output");
    }
    free(player.prefetched.bytes);
    player.prefetched.bytes = nullptr;
    return loaded;
}

const char* SoundFailureReason() {
    return player.failureReason;
}

const unsigned char* SoundSampleForTest(unsigned* length) {
    *length = static_cast<unsigned>(player.sampleLength);
    return player.sampleBytes;
}

void PlaySoundSampleLooping(int) {
    if (!player.device || !player.sampleBytes || player.headerPrepared)
        return;
    player.loopHeader = {};
    player.loopHeader.lpData = reinterpret_cast<LPSTR>(player.sampleBytes);
    player.loopHeader.dwBufferLength = static_cast<DWORD>(player.sampleLength);
    player.loopHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    // Four billion times round: for as long as the demo runs.
    player.loopHeader.dwLoops = 0xFFFFFFFF;
    if (waveOutPrepareHeader(player.device, &player.loopHeader, sizeof player.loopHeader) !=
        MMSYSERR_NOERROR)
        return;
    player.headerPrepared = true;
    waveOutWrite(player.device, &player.loopHeader, sizeof player.loopHeader);
}

void StopSoundSystem() {
    if (!player.device)
        return;
    FreeSample();
    waveOutClose(player.device);
    player.device = nullptr;
}

int16_t* TakeDecodedSound(const char* path, size_t* frames) {
    *frames = 0;
    DecodeAhead(path);
    uint8_t* bytes = player.prefetched.bytes;
    const size_t length = player.prefetched.length;
    player.prefetched.bytes = nullptr;
    if (player.prefetchState != prefetchDecoded || !bytes)
        return nullptr;
    TellCut(path);
    *frames = length / 4;
    return reinterpret_cast<int16_t*>(bytes);
}

void FreeDecodedSound(int16_t* sound) {
    free(sound);
}
