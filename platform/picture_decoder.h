// What the picture service's shared half (picture.cpp) and its decoders (picture_tj.cpp,
// picture_browser.cpp) give each other: the one check of a picture's size against the limits,
// the failure reason they leave, and each decoder's decode of a JPEG held in memory.
#pragma once
#include <cstddef>
#include <cstdint>

struct PictureLimits; // platform/picture.h
struct PictureImage;  // platform/picture.h

// Whether a picture of width x height pixels (as its header says) may be decoded within the
// caller's limits held to PictureLimitsWithin; when not, sets the reason ("picture of W x H pixels
// too large ...", saying so where the caller's pixels are what is left of its budget for pictures)
// and returns false.
bool PictureSizeAccepted(int width, int height, PictureLimits limits);
// Sets what PictureFailureReason says until the next failure; returns false, the decode's result.
bool SetPictureFailure(const char* reason);
// Decodes a JPEG held in memory within the caller's limits (PictureSizeAccepted holds them to the
// service's own), refusing a larger one from its header; false, with the reason set, for
// anything not a JPEG, damaged or too large. Each decoder has its own.
bool DecodePictureBytesWithin(const uint8_t* bytes, size_t size, PictureLimits limits,
                              PictureImage* image);
