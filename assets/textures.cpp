/*
 * Fills the texture slots from their picture files and empties them again. Decoding ahead is
 * optional: it fills preparedPictures and raises picturesPrepared, and LoadAllTextures then
 * uploads from there, or decodes on the spot when the flag is down. The flag is a plain bool, so a
 * decoding thread must have finished before the loading one reads it.
 */
#include "assets/textures.h"

#include "assets/data_files.h"
#include "assets/picture_loader.h"
#include "platform/sys.h"

GLuint textureSlot[textureSlotCount + 1];

static_assert(dataPictureCount == textureSlotCount, "one picture for each slot");
// The pictures decoded ahead, by slot, and whether they are waiting for LoadAllTextures.
static PreparedPicture preparedPictures[textureSlotCount + 1];
static bool picturesPrepared;
static TextureFailureHook failureHook; // nullptr: the loader's line on stderr
static int loadingSlot;                // the slot being loaded, for the hook

const char* PictureFileName(int slot) {
    // Slots count from 1 but the table from 0: slot 8 reads entry 7.
    return dataPictureFiles[slot - 1];
}

void PrepareAllPictures() {
    DecodePicturesAhead(dataPictureFiles, textureSlotCount, preparedPictures + 1);
    picturesPrepared = true;
}

void SetTextureFailureHook(TextureFailureHook hook) {
    failureHook = hook;
}

// Adds the slot number, which the loader's callback lacks; calls failureHook unchecked, so it is
// installed only when one is set.
static void TellSlotFailure(const char* path, const char* reason) {
    failureHook(loadingSlot, path, reason);
}

void LoadAllTextures() {
    StartPictureBudget();
    SetPictureFailureHook(failureHook ? TellSlotFailure : nullptr);
    for (int slot = 1; slot <= textureSlotCount; ++slot) {
        loadingSlot = slot;
        const int loaded =
            picturesPrepared ? LoadPreparedPictureTexture(&preparedPictures[slot],
                                                          PictureFileName(slot), &textureSlot[slot])
                             : LoadPictureTexture(PictureFileName(slot), &textureSlot[slot]);
        if (loaded == 0)
            SysShowMessageBox("Failed to load data...", "Error", SYS_MB_OK | SYS_MB_ICONERROR);
    }
    SetPictureFailureHook(nullptr);
    // The loads freed the decoded pixels, so a later call must decode afresh.
    picturesPrepared = false;
}

void DropPreparedPictures() {
    for (int slot = 1; slot <= textureSlotCount; ++slot)
        DropPreparedPicture(&preparedPictures[slot]);
    picturesPrepared = false;
}

void FreeAllTextures() {
    for (int slot = 1; slot <= textureSlotCount; ++slot) {
        if (textureSlot[slot] != 0)
            glDeleteTextures(1, &textureSlot[slot]);
        // Zeroed so that a second call skips the slot instead of deleting a name GL may have
        // reused.
        textureSlot[slot] = 0;
    }
}
