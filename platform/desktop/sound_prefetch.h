// The desktop's sound prefetch, the half of sound.h both desktop sound modules (sound_mixer.cpp,
// sound_waveout.cpp) share: a track decoded ahead on a thread of its own, or when it is loaded,
// and the failure reason. The module supplies its own decoding, DecodeSoundForOutput.
#pragma once
#include "platform/desktop/sound_file.h"

#include <cstddef>
#include <cstdint>

// What came of decoding a track ahead.
enum PrefetchState {
    prefetchNone,
    prefetchDecoded,
    prefetchUnreadable,
    prefetchNotMp3, // another format than MP3 is the sound module's own loader's to try
    prefetchNoMemory,
};

// Supplied by the sound module: decodes the MP3 file open on fd into 16-bit stereo at
// soundMixingRate, on the prefetch's thread or the caller's; the outcome is mp3NoMemory, with no
// bytes, where bringing the sound to that rate runs out of memory.
DecodedMp3 DecodeSoundForOutput(int fd);

// Sets what SoundFailureReason says until the next failure.
void SetSoundFailure(const char* reason);
// Opens path for reading only if it is a regular file within soundMaxFileBytes (a FIFO or a
// device never blocks the open); -1, with the failure reason set, otherwise.
int OpenSoundFile(const char* path);
// Waits for the prefetch of path, or decodes path now when none was started for it; what came of
// it is PrefetchedState, its failure the reason.
void DecodeAhead(const char* path);
// What the last DecodeAhead made of its track.
PrefetchState PrefetchedState();
// Hands over the sound DecodeAhead decoded, at soundMixingRate, and its length in bytes (free
// releases it); nullptr and 0 when there is none.
uint8_t* TakePrefetchedSound(size_t* length);
// Says on stderr that the sound just decoded from path is only the beginning of its file.
void TellCut(const char* path);
// Frees the decoded sound no one took; harmless when there is none.
void DropPrefetchedSound();
// What loading does with no sound output: waits for a prefetch's thread, frees what it decoded and
// sets the reason, "no sound output"; false.
bool LoadWithoutOutput();
