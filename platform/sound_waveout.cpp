// Sound output through the system's waveOut device, which every Windows has: the music is decoded
// by libmpg123 into 44100 Hz 16-bit stereo (as on Linux, honouring the encoder delay and padding
// in the file's info tag), handed to the device whole, and looped by the device itself, so the
// seam has no gap. A track can be decoded ahead on a thread of its own, up to soundMaxSeconds.
#include "platform/sound.h"
#include "platform/sound_testing.h"
#include "platform/report.h"

#include <windows.h>
#include <mmsystem.h>

#include <mpg123.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <thread>

// Turns a path into looping sound in two stages that share this file's static state. Prefetch
// decodes into the prefetch fields, either on the thread PrefetchSoundSample starts or directly
// inside DecodeAhead. LoadSoundSample then moves the buffer into the sample the device plays,
// while TakeDecodedSound gives it to the caller and needs no device. No lock guards the fields:
// the join in FinishPrefetch is what makes the thread's results readable. To be heard, a track
// needs StartSoundSystem, LoadSoundSample and PlaySoundSampleLooping in that order.
static const long maxSoundFileBytes = 256L * 1024 * 1024;
// waveOut has no version of its own to check: the one the program was built for is the one it has.
static const int builtVersion = 1000000;

// prefetchUnreadable also covers a file that opens but does not decode as MP3, since no other
// decoder is tried here.
enum PrefetchState { prefetchNone, prefetchDecoded, prefetchUnreadable, prefetchNoMemory };

static int versionForTest; // 0: report the built version
static HWAVEOUT device;
static WAVEHDR loopHeader;
// True while the device may be reading sampleBytes through loopHeader; it also turns a second play
// call into a no-op.
static bool headerPrepared;
static uint8_t* sampleBytes; // the loaded sample, 16-bit stereo at the mixing rate
static size_t sampleLength;

// Non-null from PrefetchSoundSample until FinishPrefetch joins it; meanwhile the thread writes the
// fields below and failureReason.
static std::thread* prefetchThread;
static char prefetchPath[4096];
static PrefetchState prefetchState;
static uint8_t* prefetchBytes;
static size_t prefetchLength;
static bool prefetchCut;
static char failureReason[200];

static void SetFailure(const char* reason) {
    snprintf(failureReason, sizeof failureReason, "%s", reason);
}

// Opens path only if it is a regular file of sane size.
static int OpenRegularFile(const char* path) {
    // Without _O_BINARY the runtime would translate line ends and stop at a Ctrl-Z byte inside the
    // MP3 data.
    const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        SetFailure(strerror(errno));
        return -1;
    }
    struct _stat64 info = {};
    if (_fstat64(fd, &info) != 0 || !(info.st_mode & _S_IFREG) ||
        info.st_size > maxSoundFileBytes) {
        SetFailure(!(info.st_mode & _S_IFREG) ? "not a regular file" : "file larger than 256 MiB");
        _close(fd);
        return -1;
    }
    return fd;
}

// Decodes the whole file into 16-bit stereo at the mixing rate; libmpg123 itself resamples a
// file of another rate and doubles a mono one.
static PrefetchState DecodeMp3(int fd) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle) {
        SetFailure("no MP3 decoder");
        return prefetchUnreadable;
    }
    PrefetchState state = prefetchUnreadable;
    // Set ahead as the reason for each failure below that does not put its own in place.
    SetFailure("not an MP3 file");
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    mpg123_format(handle, soundMixingRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_fd(handle, fd) == MPG123_OK &&
        mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK) {
        // 1200 s * 44100 * 4 bytes = 211,680,000 bytes.
        const size_t limit = static_cast<size_t>(soundMaxSeconds) * soundMixingRate * 4;
        const off_t expected = mpg123_length(handle);
        // The spare 65536 bytes keep a correct length from triggering growth: 180 s is 7,938,000
        // pairs, so 31,752,000 bytes plus the spare. An unknown length starts at 16 MiB.
        size_t capacity = expected > 0 ? static_cast<size_t>(expected) * 4 + 65536 : 16 << 20;
        capacity = capacity < limit ? capacity : limit;
        size_t length = 0, got = 0;
        uint8_t* bytes = static_cast<uint8_t*>(malloc(capacity));
        int result = bytes ? MPG123_OK : MPG123_ERR;
        bool cut = false;
        while (bytes && (result == MPG123_OK || result == MPG123_NEW_FORMAT)) {
            // A full buffer does not tell whether the file ends exactly here, so four more bytes
            // are asked for and thrown away; only a longer file counts as cut.
            if (length == limit) {
                unsigned char more[4];
                result = mpg123_read(handle, more, sizeof more, &got);
                cut = got > 0 || result == MPG123_OK || result == MPG123_NEW_FORMAT;
                break;
            }
            // Doubles from 16 MiB through 32, 64 and 128 MiB, then stops at the limit instead of
            // 256 MiB.
            if (capacity - length < 65536 && capacity < limit) {
                const size_t grown = capacity * 2 < limit ? capacity * 2 : limit;
                uint8_t* moved = static_cast<uint8_t*>(realloc(bytes, grown));
                if (!moved) {
                    // A failed realloc leaves the old block allocated; the null pointer then
                    // selects prefetchNoMemory below.
                    free(bytes);
                    bytes = nullptr;
                    break;
                }
                bytes = moved;
                capacity = grown;
            }
            result = mpg123_read(handle, bytes + length, capacity - length, &got);
            length += got;
        }
        if (!bytes) {
            state = prefetchNoMemory;
            SetFailure("not enough memory for its sound");
        } else if ((result == MPG123_DONE || cut) && length > 0) {
            // Reached only at the file's end or the cut; an error midway drops the partial sound
            // instead.
            prefetchBytes = bytes;
            prefetchLength = length;
            prefetchCut = cut;
            state = prefetchDecoded;
        } else {
            free(bytes);
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return state;
}

static void Prefetch() {
    prefetchCut = false;
    const int fd = OpenRegularFile(prefetchPath);
    if (fd < 0) {
        prefetchState = prefetchUnreadable;
        return;
    }
    prefetchState = DecodeMp3(fd);
    // libmpg123 leaves a descriptor passed to mpg123_open_fd open, so it is closed here, once the
    // handle is gone.
    _close(fd);
}

// Joins whatever the path, so after false the fields may still hold another track's sound, which
// DecodeAhead frees.
static bool FinishPrefetch(const char* path) {
    if (!prefetchThread)
        return false;
    prefetchThread->join();
    delete prefetchThread;
    prefetchThread = nullptr;
    return strcmp(path, prefetchPath) == 0;
}

static void DecodeAhead(const char* path) {
    if (FinishPrefetch(path))
        return;
    free(prefetchBytes);
    prefetchBytes = nullptr;
    if (strlen(path) >= sizeof prefetchPath) {
        prefetchState = prefetchUnreadable;
        SetFailure("path too long");
        return;
    }
    strcpy(prefetchPath, path);
    Prefetch();
}

// Called when a sound is taken, not when it is decoded, so an unused prefetch prints nothing.
static void TellCut(const char* path) {
    if (prefetchState == prefetchDecoded && prefetchCut)
        Report("%s is longer than %d minutes: only its first %d minutes play", path,
               soundMaxSeconds / 60, soundMaxSeconds / 60);
}

static void FreeSample() {
    // The reset must come first: a header still queued cannot be unprepared, and the device reads
    // sampleBytes until then.
    if (device)
        waveOutReset(device);
    if (headerPrepared)
        waveOutUnprepareHeader(device, &loopHeader, sizeof loopHeader);
    headerPrepared = false;
    free(sampleBytes);
    sampleBytes = nullptr;
    sampleLength = 0;
}

int GetSoundVersion() {
    return versionForTest != 0 ? versionForTest : builtVersion;
}

int GetLowestSoundVersion() {
    return builtVersion;
}

void SetSoundVersionForTest(int version) {
    versionForTest = version;
}

bool StartSoundSystem() {
    if (device)
        return true;
    if (waveOutGetNumDevs() == 0)
        return false;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = soundMixingRate;
    format.wBitsPerSample = 16;
    // 2 channels * 16 bits / 8 = 4 bytes a pair, which PCM requires to agree with the fields
    // above.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = soundMixingRate * 4;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        // A null device means "not open" to the other functions.
        device = nullptr;
        return false;
    }
    return true;
}

void PrefetchSoundSample(const char* path) {
    // One prefetch at a time: a second request is ignored until the first is joined.
    if (prefetchThread || strlen(path) >= sizeof prefetchPath)
        return;
    strcpy(prefetchPath, path);
    prefetchState = prefetchNone;
    prefetchThread = new std::thread(Prefetch);
}

bool LoadSoundSample(const char* path) {
    bool loaded = false;
    if (device) {
        DecodeAhead(path);
        // The old sample goes even when the new one failed to decode.
        FreeSample();
        if (prefetchState == prefetchDecoded) {
            sampleBytes = prefetchBytes;
            sampleLength = prefetchLength;
            prefetchBytes = nullptr;
            loaded = true;
            TellCut(path);
        }
    } else {
        // Joined before SetFailure, as the thread may still be writing failureReason; its sound is
        // freed below.
        FinishPrefetch(path);
        SetFailure("no sound output");
    }
    free(prefetchBytes);
    prefetchBytes = nullptr;
    return loaded;
}

const char* SoundFailureReason() {
    return failureReason;
}

const unsigned char* SoundSampleForTest(unsigned* length) {
    *length = static_cast<unsigned>(sampleLength);
    return sampleBytes;
}

// The channel is ignored, as the device plays a single sample.
void PlaySoundSampleLooping(int) {
    if (!device || !sampleBytes || headerPrepared)
        return;
    loopHeader = {};
    loopHeader.lpData = reinterpret_cast<LPSTR>(sampleBytes);
    loopHeader.dwBufferLength = static_cast<DWORD>(sampleLength);
    // Both flags on one block make it repeat from its own start to its own end.
    loopHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    loopHeader.dwLoops = 0xFFFFFFFF; // four billion times round: for as long as the demo runs
    if (waveOutPrepareHeader(device, &loopHeader, sizeof loopHeader) != MMSYSERR_NOERROR)
        return;
    headerPrepared = true;
    waveOutWrite(device, &loopHeader, sizeof loopHeader);
}

void StopSoundSystem() {
    if (!device)
        return;
    // Before the close, which fails while a buffer is still queued.
    FreeSample();
    waveOutClose(device);
    device = nullptr;
}

int16_t* TakeDecodedSound(const char* path, size_t* frames) {
    *frames = 0;
    DecodeAhead(path);
    uint8_t* bytes = prefetchBytes;
    const size_t length = prefetchLength;
    // Ownership passes to the caller, so the next load does not free this buffer.
    prefetchBytes = nullptr;
    if (prefetchState != prefetchDecoded || !bytes)
        return nullptr;
    TellCut(path);
    *frames = length / 4;
    return reinterpret_cast<int16_t*>(bytes);
}

void FreeDecodedSound(int16_t* sound) {
    // Matches the malloc and realloc in DecodeMp3.
    free(sound);
}
