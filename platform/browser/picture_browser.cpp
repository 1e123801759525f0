// The picture decoder in the browser: the browser's own JPEG decoder (createImageBitmap, or an
// <img> where that is missing or refuses), its pixels read back through a hidden 2D canvas and
// copied bottom row first. No OffscreenCanvas: engines of the Safari 16 class have none. The
// service's shared half is picture.cpp.
#include "platform/picture.h"
#include "platform/picture_decoder.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Decodes size bytes at bytes into a picture the page holds until BrowserTakePicture: 1 with
// its size, 0 when the browser cannot decode them (whatever fails on the way). Never rejects: a
// failure here is the picture's, and the loading goes on.
EM_ASYNC_JS(int, BrowserDecode, (const uint8_t* bytes, size_t size, int* width, int* height), {
    let picture = null;
    try {
        const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {
            type:
                'image/jpeg'
        });
        if (typeof createImageBitmap == 'function') {
            try {
                picture = await createImageBitmap(
                    blob, {premultiplyAlpha : 'none', colorSpaceConversion : 'none'});
            } catch (refused) {
                picture = null;
            }
        }
        if (!picture) {
            const address = URL.createObjectURL(blob);
            try {
                picture = await new Promise(function(resolve, reject) {
                    const image = new Image();
                    image.onload = function() {
                        resolve(image);
                    };
                    image.onerror = reject;
                    image.src = address;
                });
            } catch (refused) {
                return 0;
            } finally {
                URL.revokeObjectURL(address);
            }
        }
        const w = picture.naturalWidth || picture.width;
        const h = picture.naturalHeight || picture.height;
        if (!(w > 0 && h > 0))
            return 0;
        HEAP32[width >> 2] = w;
        HEAP32[height >> 2] = h;
        Module.frostlumePicture = picture;
        picture = null;
        return 1;
    } catch (failure) {
        return 0;
    } finally {
        if (picture && picture.close)
            picture.close();
    }
});

// Writes the held picture of width x height pixels to target as the texture takes them, red,
// green, blue, alpha, bottom row first, or only lets it go (target 0): 1, or 0 when the browser
// fails on the way. A test that set frostlumeTest.keepPictures before the page loaded finds each
// written picture's pixels, in the order decoded, in frostlumeTest.pictures.
EM_JS(int, BrowserTakePicture, (uint8_t * target, int w, int h), {
    const picture = Module.frostlumePicture;
    Module.frostlumePicture = null;
    let taken = 0;
    if (target) {
        try {
            const canvas = document.createElement('canvas');
            canvas.width = w;
            canvas.height = h;
            const drawing = canvas.getContext('2d', {willReadFrequently : true});
            drawing.drawImage(picture, 0, 0);
            const data = drawing.getImageData(0, 0, w, h).data;
            canvas.width = canvas.height = 0; // its memory goes now, not at collection
            const row = w * 4;
            for (let y = 0; y < h; y++)
                HEAPU8.set(data.subarray((h - 1 - y) * row, (h - y) * row), target + y * row);
            const test = globalThis.frostlumeTest;
            if (test && test.keepPictures)
                (test.pictures = test.pictures || [])
                    .push({width : w, height : h, pixels : HEAPU8.slice(target, target + h * row)});
            taken = 1;
        } catch (failure) {
            taken = 0; // the browser could not draw it or read it back
        }
    }
    if (picture.close) // an ImageBitmap's memory goes now
        picture.close();
    return taken;
});

// The size the frame header (the first start-of-frame marker) gives: false when the markers
// end, break off or reach the scan before one, or a side is 0 (the height left to a later marker).
static bool ReadJpegFrameSize(const uint8_t* bytes, size_t size, int* width, int* height) {
    size_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) { // a fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false;
        const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || at + 9 > size)
                return false;
            *height = bytes[at + 5] << 8 | bytes[at + 6];
            *width = bytes[at + 7] << 8 | bytes[at + 8];
            return *width > 0 && *height > 0;
        }
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

// Decodes a JPEG held in memory within the caller's limits; a picture over them is refused from
// its header, before the browser decodes any of it (its own bitmap, the canvas's copy and ours
// would each be width x height x 4 bytes), or else from the size the browser found.
bool DecodePictureBytesWithin(const uint8_t* bytes, size_t size, PictureLimits limits,
                              PictureImage* image) {
    *image = PictureImage{};
    if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return SetPictureFailure("not a JPEG file");
    int width = 0, height = 0;
    if (ReadJpegFrameSize(bytes, size, &width, &height) &&
        !PictureSizeAccepted(width, height, limits))
        return false;
    if (!BrowserDecode(bytes, size, &width, &height))
        return SetPictureFailure("the browser cannot decode it");
    const bool accepted = PictureSizeAccepted(width, height, limits);
    uint8_t* pixels =
        accepted ? static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * height * 4)) : nullptr;
    const bool taken = BrowserTakePicture(pixels, width, height);
    if (!accepted)
        return false;
    if (!pixels)
        return SetPictureFailure("Cannot allocate memory");
    if (!taken) {
        free(pixels);
        return SetPictureFailure("the browser cannot decode it");
    }
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    return true;
}

bool DecodePictureFileWithin(const char* path, PictureLimits limits, PictureImage* image) {
    *image = PictureImage{};
    FILE* file = fopen(path, "rb");
    if (!file)
        return SetPictureFailure(strerror(errno));
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        fclose(file);
        return SetPictureFailure("not a regular file");
    }
    if (status.st_size > pictureMaxFileBytes) {
        fclose(file);
        return SetPictureFailure("the file is too large");
    }
    const size_t size = static_cast<size_t>(status.st_size);
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
    const bool read = bytes && fread(bytes, 1, size, file) == size;
    fclose(file);
    const bool decoded = read ? DecodePictureBytesWithin(bytes, size, limits, image)
                              : SetPictureFailure("cannot read it");
    free(bytes);
    return decoded;
}
