// The picture decoder in the browser: the browser's own JPEG decoder (createImageBitmap, flipped
// so that the bottom row comes first), its pixels read back through a 2D canvas. The service's
// shared half is picture.cpp.
#include "platform/picture.h"
#include "platform/picture_decoder.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Decodes size bytes at bytes into malloc'd red, green, blue, alpha pixels, bottom row first:
// 1 on success, 0 when the browser cannot decode them, -1 when a side is over maxSide or there
// are more than maxPixels pixels, -2 without memory.
EM_ASYNC_JS(int, BrowserDecode,
            (const uint8_t* bytes, size_t size, int maxSide, double maxPixels, int* width,
             int* height, uint8_t** pixels),
            {
                const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {
                    type:
                        'image/jpeg'
                });
                let bitmap;
                try {
                    // flipY delivers the bottom row first, as PictureImage requires; the other two
                    // options ask for the samples without alpha multiplication or colour
                    // conversion.
                    bitmap = await createImageBitmap(blob, {
                        imageOrientation : 'flipY',
                        premultiplyAlpha : 'none',
                        colorSpaceConversion : 'none'
                    });
                } catch (failure) {
                    // A rejected promise becomes a plain 0, so no JavaScript exception reaches the
                    // C++ caller.
                    return 0;
                }
                const w = bitmap.width, h = bitmap.height;
                if (w > maxSide || h > maxSide || w * h > maxPixels) {
                    // The bitmap is released at once rather than left to the garbage collector;
                    // the output pointers stay unwritten, so the caller has nothing to free.
                    bitmap.close();
                    return -1;
                }
                const canvas = new OffscreenCanvas(w, h);
                const drawing = canvas.getContext('2d', {willReadFrequently : true});
                drawing.drawImage(bitmap, 0, 0);
                bitmap.close();
                const data = drawing.getImageData(0, 0, w, h).data;
                const target = _malloc(w * h * 4);
                if (!target)
                    return -2;
                HEAPU8.set(data, target);
                HEAP32[width >> 2] = w;
                HEAP32[height >> 2] = h;
                HEAPU32[pixels >> 2] = target;
                return 1;
            });

bool DecodeJpegWithin(const uint8_t* bytes, size_t size, int maxSide, long maxPixels,
                      PictureImage* image) {
    *image = PictureImage{};
    if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return SetPictureFailure("not a JPEG file");
    int width = 0, height = 0;
    uint8_t* pixels = nullptr;
    const int decoded = BrowserDecode(bytes, size, maxSide, static_cast<double>(maxPixels), &width,
                                      &height, &pixels);
    if (decoded == 0)
        return SetPictureFailure("the browser cannot decode it");
    if (decoded == -1)
        return SetPictureFailure("the picture is too large");
    if (decoded < 0)
        return SetPictureFailure("Cannot allocate memory");
    // The service's order is blue, green, red, reserved.
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + 4 * i;
        const uint8_t red = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = red;
    }
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    return true;
}

bool DecodeJpegFileWithin(const char* path, int maxSide, long maxPixels, PictureImage* image) {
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
    const bool decoded = read ? DecodeJpegWithin(bytes, size, maxSide, maxPixels, image)
                              : SetPictureFailure("cannot read it");
    free(bytes);
    return decoded;
}
