// The eight texture slots the scene binds, and their filling from the picture files.
#pragma once
#include "platform/gl1.h"

// The number of picture slots, numbered 1..textureSlotCount.
const int textureSlotCount = 8;

// Texture names by slot number 1..8 (index 0 unused); 0 while a slot is unloaded.
extern GLuint textureSlot[textureSlotCount + 1];

// Told of a slot whose picture cannot be loaded: the slot 1..8, the file's path and the reason.
using TextureFailureHook = void (*)(int slot, const char* path, const char* reason);

// The picture file of slot 1..8.
const char* PictureFileName(int slot);
// Decodes data/1.jpg .. data/8.jpg ahead of LoadAllTextures, within the same shared budget; needs
// no GL, so it may run on another thread while the one with the GL waits for it.
void PrepareAllPictures();
// Loads data/1.jpg .. data/8.jpg into slots 1..8, one message box per failure, taking the decoded
// pictures PrepareAllPictures left (decoding them here when it did not run). Each failure is also
// told to the hook when one is set, otherwise said on stderr ("cannot load PATH: REASON").
void LoadAllTextures();
// Sets the hook LoadAllTextures tells failures to; nullptr for the line on stderr. A host that
// shows no boxes says each failure once from here.
void SetTextureFailureHook(TextureFailureHook hook);
// Frees the decoded pictures that no LoadAllTextures took.
void DropPreparedPictures();
// Deletes the slots' textures and sets every slot back to 0.
void FreeAllTextures();
