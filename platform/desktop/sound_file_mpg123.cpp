// Sound files on the desktop: the file check both sound modules make before reading, and the MP3
// decoding by libmpg123 that they share, into one malloc'd buffer of 16-bit stereo.
#include "platform/desktop/sound_file.h"
#include "platform/sound.h"

#include <mpg123.h>

#include <cstdlib>

const char* SoundFileRefusal(bool isRegularFile, int64_t size) {
    if (!isRegularFile)
        return "not a regular file";
    return size > soundMaxFileBytes ? "file larger than 256 MiB" : nullptr;
}

const char* Mp3FailureReason(Mp3Outcome outcome) {
    switch (outcome) {
    case mp3Decoded:
        return nullptr;
    case mp3NoDecoder:
        return "no MP3 decoder";
    case mp3NotMp3:
        return "not an MP3 file";
    case mp3NoMemory:
        return "not enough memory for its sound";
    }
    return nullptr;
}

// Reads the open stream to its end or to limit bytes, into a buffer that starts at the length the
// file's header or size suggests, so that one allocation is usually enough.
static void ReadSound(mpg123_handle* handle, size_t limit, DecodedMp3* sound) {
    const off_t expected = mpg123_length(handle); // sample pairs, or an error below 0
    size_t capacity = expected > 0 ? static_cast<size_t>(expected) * 4 + 65536 : 16 << 20;
    capacity = capacity < limit ? capacity : limit;
    size_t length = 0, got = 0;
    uint8_t* bytes = static_cast<uint8_t*>(malloc(capacity));
    int result = bytes ? MPG123_OK : MPG123_ERR;
    bool cut = false;
    while (bytes && (result == MPG123_OK || result == MPG123_NEW_FORMAT)) {
        if (length == limit) {
            unsigned char more[4];
            result = mpg123_read(handle, more, sizeof more, &got);
            cut = got > 0 || result == MPG123_OK || result == MPG123_NEW_FORMAT;
            break;
        }
        if (capacity - length < 65536 && capacity < limit) {
            const size_t grown = capacity * 2 < limit ? capacity * 2 : limit;
            uint8_t* moved = static_cast<uint8_t*>(realloc(bytes, grown));
            if (!moved) {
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
        sound->outcome = mp3NoMemory;
    } else if ((result == MPG123_DONE || cut) && length > 0) {
        if (length < capacity) { // gives back what the file's header promised too much
            uint8_t* fitted = static_cast<uint8_t*>(realloc(bytes, length));
            bytes = fitted ? fitted : bytes;
        }
        sound->outcome = mp3Decoded;
        sound->bytes = bytes;
        sound->length = length;
        sound->cut = cut;
    } else {
        free(bytes);
    }
}

DecodedMp3 DecodeMp3(int fd, long rate) {
    DecodedMp3 sound = {mp3NoDecoder, nullptr, 0, 0, false};
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return sound;
    sound.outcome = mp3NotMp3;
    int channels = 0, encoding = 0;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    mpg123_format2(handle, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16); // rate 0: every rate
    if (mpg123_open_fd(handle, fd) == MPG123_OK &&
        mpg123_getformat(handle, &sound.rate, &channels, &encoding) == MPG123_OK) {
        ReadSound(handle,
                  static_cast<size_t>(soundMaxSeconds) * static_cast<size_t>(sound.rate) * 4,
                  &sound);
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return sound;
}
