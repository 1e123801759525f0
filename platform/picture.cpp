// The picture service's half that no decoder changes: the limits, the failure reason and the
// freeing; the decoding is picture_tj.cpp's or picture_browser.cpp's (picture_decoder.h).
#include "platform/picture.h"
#include "platform/picture_decoder.h"

#include <cstdio>
#include <cstdlib>

// Why the last decode failed, for the caller's message.
static struct { char failureReason[200]; } picture = {""};

// Returns false so that a failing decode can set its reason and return in one statement. A reason
// longer than 199 characters is cut; it must not point into the buffer it is copied to.
bool SetPictureFailure(const char* reason) {
    snprintf(picture.failureReason, sizeof picture.failureReason, "%s", reason);
    return false;
}

// A caller may tighten the service's limits, never loosen them.
PictureLimits PictureLimitsWithin(PictureLimits caller) {
    // Each limit is held down separately. Zero or negative values pass through unchanged, and with
    // them no picture of positive size fits.
    return {caller.maxSide < pictureMaxSide ? caller.maxSide : pictureMaxSide,
            caller.maxPixels < pictureMaxPixels ? caller.maxPixels : pictureMaxPixels};
}

bool PictureFits(int width, int height, PictureLimits limits) {
    // Both tests are needed: 16384 x 16384 passes the side limit, but its 268435456 pixels exceed
    // the service's 67108864.
    return width <= limits.maxSide && height <= limits.maxSide &&
           static_cast<long>(width) * height <= limits.maxPixels;
}

bool PictureSizeAccepted(int width, int height, PictureLimits caller) {
    const PictureLimits limits = PictureLimitsWithin(caller);
    if (width > 0 && height > 0 && PictureFits(width, height, limits))
        return true;
    char reason[sizeof picture.failureReason];
    // Tells a picture beyond the fixed limits from one refused only by the caller's lower pixel
    // limit: 5000 x 4000 with 10000000 pixels left gets the last message.
    if (!PictureFits(width, height, {limits.maxSide, pictureMaxPixels}) ||
        limits.maxPixels >= pictureMaxPixels)
        snprintf(reason, sizeof reason,
                 "picture of %d x %d pixels too large (at most %d a side and %ld pixels in all)",
                 width, height, limits.maxSide, pictureMaxPixels);
    else if (limits.maxPixels <= 0)
        snprintf(reason, sizeof reason,
                 "picture of %d x %d pixels too large: the pictures before it took all the memory "
                 "for pictures",
                 width, height);
    else
        snprintf(reason, sizeof reason,
                 "picture of %d x %d pixels too large: %ld pixels are left of the memory for "
                 "pictures",
                 width, height, limits.maxPixels);
    return SetPictureFailure(reason);
}

bool DecodePictureBytes(const uint8_t* bytes, size_t size, PictureImage* image) {
    return DecodePictureBytesWithin(bytes, size, {pictureMaxSide, pictureMaxPixels}, image);
}

bool DecodePictureFile(const char* path, PictureImage* image) {
    return DecodePictureFileWithin(path, {pictureMaxSide, pictureMaxPixels}, image);
}

// Points at the shared buffer, so the next failure overwrites the text; a success does not clear
// it.
const char* PictureFailureReason() {
    return picture.failureReason;
}

void FreePicture(PictureImage* image) {
    free(image->pixels);
    // Cleared so that a second call frees nothing.
    image->pixels = nullptr;
}
