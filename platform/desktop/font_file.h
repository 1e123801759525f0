// Where the file of a scalable font face is found on this system.
#pragma once
#include <cstddef>

// Writes the file (and the face's index in it) of the best scalable outline face for the family,
// or of a monospaced stand-in; false when there is none.
bool FindFontFile(const char* familyName, char* file, size_t size, int* index);
