// Sound output through the system's waveOut device, which every Windows has: the music is decoded
// by libmpg123 into 44100 Hz 16-bit stereo (sound_file.h, as on Linux, honouring the encoder delay
// and padding in the file's info tag; libmpg123 itself resamples a file of another rate and
// doubles a mono one), handed to the device whole, and looped by the device itself, so the seam
// has no gap. A track can be decoded ahead on a thread of its own (sound_prefetch.h), up to
// soundMaxSeconds.
#include "platform/sound.h"
#include "platform/desktop/sound_testing.h"
#include "platform/desktop/sound_file.h"
#include "platform/desktop/sound_prefetch.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdlib>

// waveOut has no version of its own to check: the one the program was built for is the one it has.
static const int builtVersion = 1000000;

// The module's state: the device and the looping sample; the prefetch is sound_prefetch.cpp's.
static struct {
    int versionForTest; // 0: report the built version
    HWAVEOUT device;
    WAVEHDR loopHeader;
    bool headerPrepared;
    uint8_t* sampleBytes; // the loaded sample, 16-bit stereo at the mixing rate
    size_t sampleLength;
} player;

// libmpg123 resamples the file to the mixing rate itself.
DecodedMp3 DecodeSoundForOutput(int fd) {
    return DecodeMp3(fd, soundMixingRate);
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
        SetSoundFailure("no sound output device");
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
        SetSoundFailure("the sound device refused 44100 Hz 16-bit stereo");
        return false;
    }
    return true;
}

bool LoadSoundSample(const char* path) {
    if (!player.device)
        return LoadWithoutOutput();
    DecodeAhead(path);
    FreeSample();
    player.sampleBytes = TakePrefetchedSound(&player.sampleLength);
    const bool loaded = player.sampleBytes != nullptr;
    if (loaded)
        TellCut(path);
    DropPrefetchedSound();
    return loaded;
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
