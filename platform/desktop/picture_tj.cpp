// The picture decoder on TurboJPEG (the service's shared half is picture.cpp).
#include "platform/picture.h"
#include "platform/picture_decoder.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

// A FIFO or device must never block the open; Windows has no such files, and opens binary
// files only when asked.
#ifdef _WIN32
static const int readFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
static const int readFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

// Reads a whole regular file of bounded size; a FIFO, device or directory is refused unopened.
static uint8_t* ReadWholeFile(const char* path, long* size) {
    const int fd = open(path, readFlags);
    if (fd < 0) {
        SetPictureFailure(strerror(errno));
        return nullptr;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        info.st_size > pictureMaxFileBytes) {
        SetPictureFailure(!S_ISREG(info.st_mode) ? "not a regular file"
                          : info.st_size <= 0    ? "empty file"
                                                 : "file larger than 64 MiB");
        close(fd);
        return nullptr;
    }
    const long length = static_cast<long>(info.st_size);
    uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
    long got = 0;
    while (bytes && got < length) {
        const ssize_t n = read(fd, bytes + got, static_cast<size_t>(length - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetPictureFailure(n < 0 ? strerror(errno) : "file shorter than it said");
            break;
        }
        got += n;
    }
    close(fd);
    if (!bytes)
        SetPictureFailure("out of memory");
    if (!bytes || got != length) {
        free(bytes);
        return nullptr;
    }
    *size = length;
    return bytes;
}

// Decodes a JPEG held in memory within the caller's limits, refusing a larger one from its header.
bool DecodePictureBytesWithin(const uint8_t* bytes, size_t size, PictureLimits limits,
                              PictureImage* image) {
    if (!bytes || size == 0 || size > static_cast<size_t>(pictureMaxFileBytes)) {
        SetPictureFailure("empty or larger than 64 MiB");
        return false;
    }
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // TurboJPEG takes a non-const buffer but only reads it.
    uint8_t* jpeg = const_cast<uint8_t*>(bytes);
    bool ok = decoder && tjDecompressHeader3(decoder, jpeg, static_cast<unsigned long>(size),
                                             &width, &height, &subsampling, &colourspace) == 0;
    if (!ok)
        SetPictureFailure(decoder ? tjGetErrorStr2(decoder) : "no JPEG decoder");
    else
        ok = PictureSizeAccepted(width, height, limits);
    uint8_t* pixels = nullptr;
    if (ok) {
        pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * height * 4));
        // Any warning counts as failure: a damaged picture is not shown half-decoded. A
        // progressive file of more than 500 scans is refused, as no encoder writes one and
        // thousands of them over a large picture would stall the start for minutes. RGBA is
        // the texture's layout, with every alpha 255.
        ok = pixels &&
             tjDecompress2(decoder, jpeg, static_cast<unsigned long>(size), pixels, width,
                           width * 4, height, TJPF_RGBA,
                           TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) == 0;
        if (!ok)
            SetPictureFailure(!pixels ? "out of memory" : tjGetErrorStr2(decoder));
    }
    if (decoder)
        tjDestroy(decoder);
    if (!ok) {
        free(pixels);
        return false;
    }
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    return true;
}

bool DecodePictureFileWithin(const char* path, PictureLimits limits, PictureImage* image) {
    long size = 0;
    uint8_t* jpeg = ReadWholeFile(path, &size);
    if (!jpeg)
        return false;
    const bool ok = DecodePictureBytesWithin(jpeg, static_cast<size_t>(size), limits, image);
    free(jpeg);
    return ok;
}
