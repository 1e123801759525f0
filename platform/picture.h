// The picture service: decodes a JPEG file into a 32-bit bottom-up pixel buffer.
#pragma once
#include <cstddef>
#include <cstdint>

// Pictures larger than this are refused, so a hostile header cannot ask for gigabytes.
const int pictureMaxSide = 16384;
const long pictureMaxPixels = 64L * 1024 * 1024;
const long pictureMaxFileBytes = 64L * 1024 * 1024;

struct PictureImage {
    int width;
    int height;
    uint8_t* pixels; // width * height pixels of blue, green, red, reserved; bottom row first
};

// Decodes a JPEG held in memory; false for anything not a JPEG, damaged or huge.
bool DecodePictureBytes(const uint8_t* bytes, size_t size, PictureImage* image);
// Decodes a regular file at path; false for anything unreadable, not a JPEG, damaged or huge.
bool DecodePictureFile(const char* path, PictureImage* image);
// Like DecodePictureFile under tighter limits, at most maxSide pixels a side and maxPixels in all;
// a picture beyond them is refused from its header, before any pixel is decoded.
bool DecodePictureFileWithin(const char* path, int maxSide, long maxPixels, PictureImage* image);
// Why the last decode failed, in a few words ("No such file or directory", "not a regular
// file", the decoder's own complaint).
const char* PictureFailureReason();
// Frees the pixels of a decoded picture.
void FreePicture(PictureImage* image);
