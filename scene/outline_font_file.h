// The scene font's geometry as a file, for a build without the GLU tessellator: tools/glyphgen
// writes what the tessellator makes, and such a build reads it instead ("data/glyphs.bin").
#pragma once
#include "platform/gl1.h"

#include <cstdint>

enum : int { fontGlyphCount = 256 };

// The font's geometry as the GL calls that draw it, recorded without GL so that it can be made
// on another thread and compiled into lists later: one stream for all glyphs, a range each.
enum FontCallKind : uint8_t { fontBegin, fontNormal, fontVertex, fontEnd };
struct FontCall {
    FontCallKind kind;
    GLenum primitive; // of fontBegin
    GLdouble xyz[3];  // of fontNormal and fontVertex
};
struct RecordedGlyph {
    bool present;  // the face has this glyph (else its list stays empty)
    int firstCall; // its range in the stream
    int callCount;
    double advance;
};
struct FontRecording {
    RecordedGlyph glyphs[fontGlyphCount]; // by character code
    FontCall* calls;                      // from malloc (free releases it)
    int callCount;
};

// Writes the recording to path, the same bytes for the same recording; false, with a line on
// stderr, when writing fails.
bool WriteFontFile(const char* path, const FontRecording& recording);
// Reads a file WriteFontFile wrote into *recording, its calls in one block from malloc; false,
// with a line on stderr and *recording empty, when it is missing or not such a file. Each
// glyph's calls pair every begin with an end.
bool ReadFontFile(const char* path, FontRecording* recording);
