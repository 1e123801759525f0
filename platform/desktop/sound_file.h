// Sound files on the desktop, for both sound modules: which files are read, and an MP3's decoding.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest sound file read at all; a larger one is refused before any of it is decoded.
const int64_t soundMaxFileBytes = 256LL * 1024 * 1024;

// Why a file is not read as sound: "not a regular file" (a folder, a FIFO, a device), "file
// larger than 256 MiB" past soundMaxFileBytes; nullptr for a regular file within it.
const char* SoundFileRefusal(bool isRegularFile, int64_t size);

// What came of decoding an MP3 file.
enum Mp3Outcome {
    mp3Decoded,
    mp3NoDecoder, // libmpg123 could not start
    mp3NotMp3,    // no MP3 sound in the file, or none to its end
    mp3NoMemory,
};

// Decodes with the rate the file has, whatever it is.
const long mp3OwnRate = 0;

// An MP3's sound: 16-bit stereo in the machine's byte order, length bytes of it, from malloc
// (free releases it); bytes is nullptr unless the outcome is mp3Decoded.
struct DecodedMp3 {
    Mp3Outcome outcome;
    uint8_t* bytes;
    size_t length;
    long rate; // sample pairs per second
    bool cut;  // the file goes on past soundMaxSeconds, which is all that was decoded
};

// Decodes the MP3 file open on fd with libmpg123, gapless (it honours the encoder delay and
// padding in the file's info tag), a mono file doubled to stereo, at rate (libmpg123 resamples a
// file of another rate itself) or at the file's own with mp3OwnRate, up to soundMaxSeconds: a
// longer file is cut there. The buffer never grows past that limit, and is fitted to the sound.
DecodedMp3 DecodeMp3(int fd, long rate);
// Why a decode failed, in a few words ("not an MP3 file"); nullptr for mp3Decoded.
const char* Mp3FailureReason(Mp3Outcome outcome);
