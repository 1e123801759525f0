// What the fontconfig lookup offers beyond font_file.h: a face named the way fontconfig names it.
#pragma once
#include <cstddef>

// Writes the file (and the face's index in it) of the best scalable outline face for a fontconfig
// name, family and style ("Liberation Serif:bold"), with no stand-in family of its own; false when
// fontconfig gives none.
bool FindNamedFontFile(const char* name, char* file, size_t size, int* index);
