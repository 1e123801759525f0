// The picture service: decodes a JPEG file straight into the pixels a texture upload takes.
#pragma once
#include <cstddef>
#include <cstdint>

// Pictures larger than this are refused, so a hostile header cannot ask for gigabytes.
const int pictureMaxSide = 16384;
const long pictureMaxPixels = 64L * 1024 * 1024;
const long pictureMaxFileBytes = 64L * 1024 * 1024;

// The most a picture may be: pixels a side and in all.
struct PictureLimits {
    int maxSide;
    long maxPixels;
};

struct PictureImage {
    int width;
    int height;
    uint8_t* pixels; // width * height pixels of red, green, blue, 255; bottom row first
};

// The limits a decode applies for a caller's: the caller's, never beyond the service's own.
PictureLimits PictureLimitsWithin(PictureLimits caller);
// Whether a picture of width x height pixels is within limits.
bool PictureFits(int width, int height, PictureLimits limits);
// Decodes a JPEG held in memory; false for anything not a JPEG, damaged or huge.
bool DecodePictureBytes(const uint8_t* bytes, size_t size, PictureImage* image);
// Decodes a regular file at path; false for anything unreadable, not a JPEG, damaged or huge.
bool DecodePictureFile(const char* path, PictureImage* image);
// Like DecodePictureFile within PictureLimitsWithin(limits); a picture beyond them is refused
// from its header, before any pixel is decoded.
bool DecodePictureFileWithin(const char* path, PictureLimits limits, PictureImage* image);
// Why the last decode failed, in a few words ("No such file or directory", "not a regular
// file", the decoder's own complaint).
const char* PictureFailureReason();
// Frees the pixels of a decoded picture.
void FreePicture(PictureImage* image);
