// The outline font's list names and its building blocks, open to tests and benches only.
#pragma once
#include "platform/gl1.h"

// First of the 257 list names of the scene font (list base + c draws code c); 0 until built.
extern GLuint fontListBase;

// Reserves 257 list names and fills base + 0..255 with the face's extruded glyphs; returns base.
GLuint BuildOutlineFont(const char* faceName);
// Deletes the 257 list names of the scene font.
void FreeOutlineFont();
// Reads a file WriteSceneFontFile wrote as the scene font's prepared geometry, which the next
// BuildSceneFont compiles; false, with a line on stderr and no letters to build, when it is
// missing or not such a file.
bool ReadSceneFontFile(const char* path);
