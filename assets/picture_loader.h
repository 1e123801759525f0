// Turns one picture file into a texture with its mipmap chain, in two halves: the decoding,
// which needs no GL and may run on another thread, and the upload.
#pragma once
#include "platform/picture.h"

#include "platform/gl1.h"
#include <climits>

// The decoded pixels (four bytes each) that all pictures loaded since StartPictureBudget may take
// together: eight at this total load in seconds and a few hundred megabytes at worst.
const long picturesMaxTotalBytes = 256L * 1024 * 1024;

// A picture decoded ahead of its upload, with the limits it was decoded within.
struct PreparedPicture {
    char path[PATH_MAX];  // below the data root; the bare name when no such path can be made
    PictureLimits limits; // as the service applied them
    bool decoded;
    PictureImage image; // while decoded
    char reason[200];   // why it was not decoded
};

// Told of a picture that cannot be loaded: the file's path and the reason.
using PictureFailureHook = void (*)(const char* path, const char* reason);

// Decodes name (as "data/1.jpg", below the data root) within limits into *picture; touches no GL
// and no shared state but the data root, so it may run on a thread of its own.
void DecodePictureForTexture(const char* name, PictureLimits limits, PreparedPicture* picture);
// Decodes the count pictures names gives into pictures, ahead of their loads in that order after
// StartPictureBudget: each within the limits its load will set when the uploads before it work,
// but for the GL's largest texture, which is not known yet. Needs no GL, as above.
void DecodePicturesAhead(const char* const* names, int count, PreparedPicture* pictures);
// Loads name (as "data/1.jpg", below the data root) into a new texture written to *slot and left
// bound; returns 1, or 0 with *slot untouched, no texture made and the file's path and the reason
// told (see SetPictureFailureHook). A picture is refused when a side is larger than the GL's
// largest texture or it would take the pictures past picturesMaxTotalBytes, and when the upload
// fails.
int LoadPictureTexture(const char* name, GLuint* slot);
// LoadPictureTexture with the decoding done ahead: uses *picture when it was decoded within the
// limits this load would set, else loads name afresh; the same result, texture and line either
// way. The picture's pixels are freed.
int LoadPreparedPictureTexture(PreparedPicture* picture, const char* name, GLuint* slot);
// Frees a prepared picture's pixels; harmless when it holds none.
void DropPreparedPicture(PreparedPicture* picture);
// Sends each failure to hook instead of the line "cannot load PATH: REASON" on stderr; nullptr
// brings the line back.
void SetPictureFailureHook(PictureFailureHook hook);
// Starts a new budget: the pictures loaded from now on share picturesMaxTotalBytes.
void StartPictureBudget();
