// The scene's solid letters: one display list per character code of an extruded outline font.
#pragma once
#include <GL/gl.h>

// First of the 257 list names of the scene font (list base + c draws code c); 0 until built.
extern GLuint fontListBase;

// Reserves 257 list names and fills base + 0..255 with the face's extruded glyphs; returns base.
GLuint BuildOutlineFont(const char* faceName);
// Builds the scene font from "Courier New" into fontListBase.
void BuildSceneFont();
// Draws the printf-formatted text (at most 255 characters) at the current modelview position.
void PrintOutlineText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Deletes the 257 list names of the scene font.
void FreeOutlineFont();
// Releases the scene font.
void FreeSceneFont();
