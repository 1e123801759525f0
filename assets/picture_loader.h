// Turns one picture file into a texture with its mipmap chain.
#pragma once
#include <GL/gl.h>

// The decoded pixels (four bytes each) that all pictures loaded since StartPictureBudget may take
// together: eight at this total load in seconds and a few hundred megabytes at worst.
const long picturesMaxTotalBytes = 256L * 1024 * 1024;

// Loads name (as "data/1.jpg", below the data root) into a new texture written to *slot and left
// bound; returns 1, or 0 with *slot untouched, no texture made and a line on stderr naming the
// file's path and the reason. A picture is refused when a side is larger than the GL's largest
// texture or it would take the pictures past picturesMaxTotalBytes, and when the upload fails.
int LoadPictureTexture(const char* name, GLuint* slot);
// Starts a new budget: the pictures loaded from now on share picturesMaxTotalBytes.
void StartPictureBudget();
