// The picture service's half that no decoder changes: the service's own limits over the caller's,
// the failure reason and the freeing; the decoding is picture_tj.cpp's or picture_browser.cpp's
// (picture_decoder.h).
#include "platform/picture.h"
#include "platform/picture_decoder.h"

#include <cstdio>
#include <cstdlib>

// Why the last decode failed, for the caller's message.
static struct { char failureReason[200]; } picture = {""};

bool SetPictureFailure(const char* reason) {
    snprintf(picture.failureReason, sizeof picture.failureReason, "%s", reason);
    return false;
}

bool SetPictureTooLarge(int width, int height, int maxSide, long maxPixels) {
    char reason[sizeof picture.failureReason];
    const bool withinService = width <= maxSide && height <= maxSide &&
                               static_cast<long>(width) * height <= pictureMaxPixels;
    if (!withinService || maxPixels >= pictureMaxPixels)
        snprintf(reason, sizeof reason,
                 "picture of %d x %d pixels too large (at most %d a side and %ld pixels in all)",
                 width, height, maxSide, pictureMaxPixels);
    else if (maxPixels <= 0)
        snprintf(reason, sizeof reason,
                 "picture of %d x %d pixels too large: the pictures before it took all the memory "
                 "for pictures",
                 width, height);
    else
        snprintf(reason, sizeof reason,
                 "picture of %d x %d pixels too large: %ld pixels are left of the memory for "
                 "pictures",
                 width, height, maxPixels);
    return SetPictureFailure(reason);
}

bool DecodePictureBytes(const uint8_t* bytes, size_t size, PictureImage* image) {
    return DecodeJpegWithin(bytes, size, pictureMaxSide, pictureMaxPixels, image);
}

// A caller may tighten the service's limits, never loosen them.
bool DecodePictureFileWithin(const char* path, int maxSide, long maxPixels, PictureImage* image) {
    return DecodeJpegFileWithin(path, maxSide < pictureMaxSide ? maxSide : pictureMaxSide,
                                maxPixels < pictureMaxPixels ? maxPixels : pictureMaxPixels, image);
}

bool DecodePictureFile(const char* path, PictureImage* image) {
    return DecodePictureFileWithin(path, pictureMaxSide, pictureMaxPixels, image);
}

const char* PictureFailureReason() {
    return picture.failureReason;
}

void FreePicture(PictureImage* image) {
    free(image->pixels);
    image->pixels = nullptr;
}
