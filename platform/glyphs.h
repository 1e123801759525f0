// Glyph outlines of a scalable font face, flattened into polylines in em units (em = 1.0),
// for building the scene's solid letters at load time.
#pragma once

enum : int { glyphMaxPoints = 8192, glyphMaxContours = 256 };

// One glyph: closed contours (the last point joins the first), origin on the baseline at
// the left of the character cell, x to the right, y upward.
struct GlyphOutline {
    int contourCount;
    int contourEnd[glyphMaxContours]; // one past the last point of each contour
    int pointCount;
    double x[glyphMaxPoints];
    double y[glyphMaxPoints];
    bool evenOdd;   // fill rule: odd winding when true, nonzero otherwise
    double advance; // horizontal advance of the character cell
};

// Opens the best scalable outline face fontconfig finds for the family; false when none.
bool OpenGlyphFace(const char* familyName);
// Fills out with the glyph of a code-page-1252 character code; false when there is none.
bool LoadGlyphOutline(int code, GlyphOutline* out);
// Closes the face opened by OpenGlyphFace.
void CloseGlyphFace();
