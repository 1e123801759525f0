// What the picture service's shared half (picture.cpp) gives its decoders (picture_tj.cpp,
// picture_browser.cpp): the one check of a picture's size against the limits, and the failure
// reason they leave.
#pragma once

struct PictureLimits; // platform/picture.h

// Whether a picture of width x height pixels (as its header says) may be decoded within the
// caller's limits held to PictureLimitsWithin; when not, sets the reason ("picture of W x H pixels
// too large ...", saying so where the caller's pixels are what is left of its budget for pictures)
// and returns false.
bool PictureSizeAccepted(int width, int height, PictureLimits limits);
// Sets what PictureFailureReason says until the next failure; returns false, the decode's result.
bool SetPictureFailure(const char* reason);
