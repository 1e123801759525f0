// The scene's solid letters: one display list per character code of an extruded outline font.
#pragma once

// Opens "Courier New" and turns its glyphs into the geometry of the letters, without GL, so that
// it may run on another thread while the one with the GL waits; BuildSceneFont then compiles it.
void PrepareSceneFont();
// Builds the scene font from "Courier New", from what PrepareSceneFont made when it ran.
void BuildSceneFont();
// Draws the printf-formatted text (at most 255 characters) at the current modelview position.
void PrintOutlineText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Frees what PrepareSceneFont made and no BuildSceneFont took.
void DropSceneFontPreparation();
// Releases the scene font; nothing more when it is not built.
void FreeSceneFont();
// Turns the scene font's glyphs into geometry as PrepareSceneFont does and writes it to path
// (the font file, outline_font_file.h), the same bytes on every run; false, with a line on
// stderr, without a face or when writing fails.
bool WriteSceneFontFile(const char* path);
