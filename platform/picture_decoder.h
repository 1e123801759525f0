// What a picture decoder (picture_tj.cpp, picture_browser.cpp) gives the picture service's shared
// half (picture.cpp), and the failure reason it leaves there.
#pragma once
#include <cstddef>
#include <cstdint>

struct PictureImage;

// Decodes a JPEG held in memory, at most maxSide pixels a side and maxPixels in all (limits within
// the service's own), refusing a larger one from its header; false with the reason set.
bool DecodeJpegWithin(const uint8_t* bytes, size_t size, int maxSide, long maxPixels,
                      PictureImage* image);
// Reads the regular file at path, as bounded as the service says, and decodes it as
// DecodeJpegWithin does; false with the reason set.
bool DecodeJpegFileWithin(const char* path, int maxSide, long maxPixels, PictureImage* image);
// Sets what PictureFailureReason says until the next failure; returns false, the decode's result.
bool SetPictureFailure(const char* reason);
// Sets the reason for a picture of width x height over the limits it was decoded within; where
// the caller's limit on all pixels is below the service's own (what is left of the caller's budget
// for pictures), the reason says so. Returns false.
bool SetPictureTooLarge(int width, int height, int maxSide, long maxPixels);
