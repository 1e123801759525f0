#include "assets/picture_loader.h"
#include "assets/picture_loader_testing.h"

#include "platform/data_root.h"
#include "platform/picture.h"

#include <GL/glu.h>
#include <cerrno>
#include <climits>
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

int LoadPictureTexture(const char* name, GLuint* slot) {
    char path[PATH_MAX];
    if (!MakeDataPath(name, path, sizeof path)) {
        fprintf(stderr, "frostlume: cannot load %s: %s\n", name, strerror(errno));
        return 0;
    }
    GLint largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    PictureImage picture;
    if (!DecodePictureFileWithin(path, largestTexture > 0 ? largestTexture : pictureMaxSide,
                                 budgetLeft / 4, &picture)) {
        fprintf(stderr, "frostlume: cannot load %s: %s\n", path, PictureFailureReason());
        return 0;
    }
    // The service hands over blue, green, red, reserved; GL wants red, green, blue, opaque.
    uint8_t* pixel = picture.pixels;
    const long pixelCount = static_cast<long>(picture.width) * picture.height;
    for (long i = 0; i < pixelCount; ++i, pixel += 4) {
        const uint8_t blue = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = blue;
        pixel[3] = 255;
    }
    const GLuint unloaded = *slot;
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, slot);
    glBindTexture(GL_TEXTURE_2D, *slot);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GLU reports its own failures; the GL's (out of memory for the texture) come as an error.
    GLenum failure =
        static_cast<GLenum>(buildMipmaps(GL_TEXTURE_2D, 3, picture.width, picture.height, GL_RGBA,
                                         GL_UNSIGNED_BYTE, picture.pixels));
    if (failure == 0)
        failure = glGetError();
    const long bytes = pixelCount * 4;
    FreePicture(&picture);
    if (failure != 0) {
        fprintf(stderr, "frostlume: cannot load %s: the texture upload failed: %s\n", path,
                reinterpret_cast<const char*>(gluErrorString(failure)));
        glDeleteTextures(1, slot);
        *slot = unloaded;
        return 0;
    }
    budgetLeft -= bytes;
    return 1;
}
