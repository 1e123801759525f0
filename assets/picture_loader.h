// Turns one picture file into a texture with its mipmap chain.
#pragma once
#include <GL/gl.h>

// Loads name (relative to the working directory) into a new texture written to *slot and left
// bound; returns 1, or 0 with *slot untouched and no texture made.
int LoadPictureTexture(const char* name, GLuint* slot);
