#include "assets/picture_loader.h"

#include "platform/data_root.h"
#include "platform/picture.h"

#include <GL/glu.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

int LoadPictureTexture(const char* name, GLuint* slot) {
    char path[PATH_MAX];
    if (!MakeDataPath(name, path, sizeof path)) {
        fprintf(stderr, "frostlume: cannot load %s: %s\n", name, strerror(errno));
        return 0;
    }
    PictureImage picture;
    if (!DecodePictureFile(path, &picture)) {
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
    glGenTextures(1, slot);
    glBindTexture(GL_TEXTURE_2D, *slot);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                      picture.pixels);
    FreePicture(&picture);
    return 1;
}
