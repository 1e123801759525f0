// Turns one picture file into a texture with its mipmap chain.
#pragma once
#include <GL/gl.h>

// Loads name (as "data/1.jpg", below the data root) into a new texture written to *slot and left
// bound; returns 1, or 0 with *slot untouched, no texture made and a line on stderr naming the
// file's path and the reason.
int LoadPictureTexture(const char* name, GLuint* slot);
