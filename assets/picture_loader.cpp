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

void DecodePictureForTexture(const char* name, PictureLimits limits, PreparedPicture* picture) {
    picture->limits = PictureLimitsWithin(limits);
    picture->decoded = false;
    picture->image = PictureImage{};
    picture->reason[0] = '\0';
    if (!MakeDataPath(name, picture->path, sizeof picture->path)) {
        snprintf(picture->path, sizeof picture->path, "%s", name);
        snprintf(picture->reason, sizeof picture->reason, "%s", strerror(errno));
        return;
    }
    if (!DecodePictureFileWithin(picture->path, picture->limits, &picture->image)) {
        snprintf(picture->reason, sizeof picture->reason, "%s", PictureFailureReason());
        return;
    }
    picture->decoded = true;
}

// The bytes a decoded picture takes of the budget.
static long BudgetBytes(const PictureImage& image) {
    return static_cast<long>(image.width) * image.height * 4;
}

// The limits a load sets: the largest side the GL takes and the pixels left of the budget.
static PictureLimits LoadLimits(int largestSide, long budget) {
    return PictureLimitsWithin({largestSide, budget / 4});
}

void DecodePicturesAhead(const char* const* names, int count, PreparedPicture* pictures) {
    long budget = picturesMaxTotalBytes;
    for (int i = 0; i < count; ++i) {
        DecodePictureForTexture(names[i], LoadLimits(pictureMaxSide, budget), &pictures[i]);
        if (pictures[i].decoded)
            budget -= BudgetBytes(pictures[i].image);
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
    const long bytes = BudgetBytes(image);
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
    DecodePictureForTexture(name, LoadLimits(LargestTextureSide(), budgetLeft), &picture);
    return UploadPicture(&picture, slot);
}

int LoadPreparedPictureTexture(PreparedPicture* picture, const char* name, GLuint* slot) {
    // A picture within this load's limits is the one a decode now would give; a refusal stands
    // where it was made under the same limits. Anything else is decoded again under these.
    const PictureLimits limits = LoadLimits(LargestTextureSide(), budgetLeft);
    const bool same = picture->decoded
                          ? PictureFits(picture->image.width, picture->image.height, limits)
                          : picture->limits.maxSide == limits.maxSide &&
                                picture->limits.maxPixels == limits.maxPixels;
    if (same)
        return UploadPicture(picture, slot);
    DropPreparedPicture(picture);
    return LoadPictureTexture(name, slot);
}
