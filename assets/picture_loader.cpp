#include "assets/picture_loader.h"
#include "assets/picture_loader_testing.h"

#include "platform/data_root.h"
#include "platform/report.h"

#include "platform/gl1.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

// Decoded bytes the pictures may still take (see StartPictureBudget).
static long budgetLeft = picturesMaxTotalBytes;
// Builds the texture image with its mipmaps; tests put in a failing one.
static GLint (*buildMipmaps)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum,
                             const void*) = gluBuild2DMipmaps;

void StartPictureBudget() {
    budgetLeft = picturesMaxTotalBytes;
}

// The texture build of FailTextureUploadsForTest: fails as GLU does without memory.
static GLint FailUpload(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {
    return GLU_OUT_OF_MEMORY;
}

void FailTextureUploadsForTest(bool fail) {
    buildMipmaps = fail ? FailUpload : gluBuild2DMipmaps;
}

void DecodePictureForTexture(const char* name, int maxSide, long maxPixels,
                             PreparedPicture* picture) {
    picture->maxSide = maxSide;
    picture->maxPixels = maxPixels;
    picture->decoded = false;
    picture->image = PictureImage{};
    picture->reason[0] = '\0';
    if (!MakeDataPath(name, picture->path, sizeof picture->path)) {
        snprintf(picture->path, sizeof picture->path, "%s", name);
        snprintf(picture->reason, sizeof picture->reason, "%s", strerror(errno));
        return;
    }
    if (!DecodePictureFileWithin(picture->path, maxSide, maxPixels, &picture->image)) {
        snprintf(picture->reason, sizeof picture->reason, "%s", PictureFailureReason());
        return;
    }
    picture->decoded = true;
    // The service hands over blue, green, red, reserved; GL wants red, green, blue, opaque.
    uint8_t* pixel = picture->image.pixels;
    const long pixelCount = static_cast<long>(picture->image.width) * picture->image.height;
    for (long i = 0; i < pixelCount; ++i, pixel += 4) {
        const uint8_t blue = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = blue;
        pixel[3] = 255;
    }
}

void DropPreparedPicture(PreparedPicture* picture) {
    if (picture->decoded)
        FreePicture(&picture->image);
    picture->decoded = false;
}

// Told of each failed load instead of the line on stderr; nullptr for the line.
static PictureFailureHook failureHook;

void SetPictureFailureHook(PictureFailureHook hook) {
    failureHook = hook;
}

static void TellFailure(const char* path, const char* reason) {
    if (failureHook)
        failureHook(path, reason);
    else
        Report("cannot load %s: %s", path, reason);
}

// The largest side the GL takes, as the decoder's limit.
static int LargestTextureSide() {
    GLint largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    return largestTexture > 0 ? largestTexture : pictureMaxSide;
}

// Uploads a decoded picture into a new texture at *slot, or tells why there is none; frees it.
static int UploadPicture(PreparedPicture* picture, GLuint* slot) {
    if (!picture->decoded) {
        TellFailure(picture->path, picture->reason);
        return 0;
    }
    const PictureImage& image = picture->image;
    const GLuint unloaded = *slot;
    // Errors left from before are cleared: GL keeps one flag per kind of error, and a GL that
    // goes on reporting one (as a thread without a current context may be told) is not asked for
    // ever.
    for (int kinds = 0; kinds < 8 && glGetError() != GL_NO_ERROR; ++kinds) {
    }
    glGenTextures(1, slot);
    glBindTexture(GL_TEXTURE_2D, *slot);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GLU reports its own failures; the GL's (out of memory for the texture) come as an error.
    GLenum failure = static_cast<GLenum>(buildMipmaps(GL_TEXTURE_2D, 3, image.width, image.height,
                                                      GL_RGBA, GL_UNSIGNED_BYTE, image.pixels));
    if (failure == 0)
        failure = glGetError();
    const long bytes = static_cast<long>(image.width) * image.height * 4;
    DropPreparedPicture(picture);
    if (failure != 0) {
        char reason[128];
        snprintf(reason, sizeof reason, "the texture upload failed: %s",
                 reinterpret_cast<const char*>(gluErrorString(failure)));
        TellFailure(picture->path, reason);
        glDeleteTextures(1, slot);
        *slot = unloaded;
        return 0;
    }
    budgetLeft -= bytes;
    return 1;
}

int LoadPictureTexture(const char* name, GLuint* slot) {
    PreparedPicture picture;
    DecodePictureForTexture(name, LargestTextureSide(), budgetLeft / 4, &picture);
    return UploadPicture(&picture, slot);
}

// A limit as the decoder applies it: never beyond its own.
static long Clamped(long limit, long decoderLimit) {
    return limit < decoderLimit ? limit : decoderLimit;
}

int LoadPreparedPictureTexture(PreparedPicture* picture, const char* name, GLuint* slot) {
    const long maxSide = Clamped(LargestTextureSide(), pictureMaxSide);
    const long maxPixels = Clamped(budgetLeft / 4, pictureMaxPixels);
    const bool samePixels = Clamped(picture->maxPixels, pictureMaxPixels) == maxPixels;
    const bool sameSide = Clamped(picture->maxSide, pictureMaxSide) == maxSide;
    const bool fits =
        picture->decoded && picture->image.width <= maxSide && picture->image.height <= maxSide;
    if (samePixels && (sameSide || fits))
        return UploadPicture(picture, slot);
    DropPreparedPicture(picture); // decoded under other limits: decoded again under these
    return LoadPictureTexture(name, slot);
}
