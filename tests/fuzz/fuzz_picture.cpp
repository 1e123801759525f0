// Fuzzes the picture decoder: any bytes give a picture of bounded size, fully readable, or a
// clean refusal.
#include "platform/picture.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PictureImage image{};
    if (!DecodePictureBytes(data, size, &image))
        return 0;
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.width > pictureMaxSide ||
        image.height > pictureMaxSide ||
        static_cast<long>(image.width) * image.height > pictureMaxPixels)
        abort();
    // Reads every byte, so AddressSanitizer reports a buffer shorter than width * height * 4.
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += image.pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
    FreePicture(&image);
    return 0;
}
