#include "assets/textures.h"

#include "assets/picture_loader.h"
#include "platform/sys.h"

GLuint textureSlot[9];

static const char* const pictureNames[9] = {
    nullptr,      "data/1.jpg", "data/2.jpg", "data/3.jpg", "data/4.jpg",
    "data/5.jpg", "data/6.jpg", "data/7.jpg", "data/8.jpg",
};

const char* PictureFileName(int slot) {
    return pictureNames[slot];
}

void LoadAllTextures() {
    StartPictureBudget();
    for (int slot = 1; slot <= 8; ++slot)
        if (LoadPictureTexture(pictureNames[slot], &textureSlot[slot]) == 0)
            SysShowMessageBox("Failed to load data...", "Error", SYS_MB_OK | SYS_MB_ICONERROR);
}
