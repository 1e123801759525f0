// The eight texture slots the scene binds, and their filling from the picture files.
#pragma once
#include <GL/gl.h>

// Texture names by slot number 1..8 (index 0 unused); 0 while a slot is unloaded.
extern GLuint textureSlot[9];

// The picture file of slot 1..8.
const char* PictureFileName(int slot);
// Loads data/1.jpg .. data/8.jpg into slots 1..8, one message box per failure.
void LoadAllTextures();
