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
