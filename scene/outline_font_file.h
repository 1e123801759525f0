// The scene font's geometry as a file, for a build without the GLU tessellator: tools/glyphgen
// writes what the tessellator makes, and such a build reads it instead ("data/glyphs.bin").
#pragma once

// Turns the scene font's glyphs into geometry as PrepareSceneFont does and writes it to path, the
// same bytes on every run; false, with a line on stderr, without a face or when writing fails.
bool WriteSceneFontFile(const char* path);
// Reads a file WriteSceneFontFile wrote as the scene font's prepared geometry, which the next
// BuildSceneFont compiles; false, with a line on stderr and no letters to build, when it is
// missing or not such a file.
bool ReadSceneFontFile(const char* path);
