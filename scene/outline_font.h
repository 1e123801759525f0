// The scene's solid letters: one display list per character code of an extruded outline font.
#pragma once

// Builds the scene font from "Courier New".
void BuildSceneFont();
// Draws the printf-formatted text (at most 255 characters) at the current modelview position.
void PrintOutlineText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Releases the scene font.
void FreeSceneFont();
