// Glyph outlines through FreeType, from the face file the system's font lookup names
// (font_file.h).
#include "platform/glyphs.h"
#include "platform/desktop/glyphs_testing.h"

#include "platform/desktop/font_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

// The open face and the file it came from.
static struct {
    // The face belongs to the library. Both are null while nothing is open, and a non-null
    // glyphFace is what LoadGlyphOutline takes as open.
    FT_Library glyphLibrary;
    FT_Face glyphFace;
    char glyphFaceFile[1024];
} glyphs;

// Code page 1252 positions 0x80..0x9F in Unicode; 0 marks the five undefined ones.
static const unsigned short cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Largest distance, in design units, between a curve and its flattened polyline.
static const double flatTolerance = 1.0;
static const int maxCurveSegments = 256;

// Flattening state while one glyph is decomposed, in design units.
struct Flattener {
    GlyphOutline* out;
    // The pen position, from which the next curve starts. It moves even when AddPoint stores
    // nothing.
    double lastX, lastY;
    // Index in out of the open contour's first point.
    int contourStart;
    bool inContour;
    // Stays set once the points or contours run out. The callbacks still return 0, so
    // LoadGlyphOutline has to check it after the decomposition.
    bool overflow;
};

static void AddPoint(Flattener* f, double x, double y) {
    GlyphOutline* o = f->out;
    f->lastX = x;
    f->lastY = y;
    // Compares only within the open contour, so a contour may begin exactly where the previous one
    // ended.
    if (o->pointCount > f->contourStart && o->x[o->pointCount - 1] == x &&
        o->y[o->pointCount - 1] == y)
        return; // repeated point: no segment
    if (o->pointCount >= glyphMaxPoints) {
        f->overflow = true;
        return;
    }
    o->x[o->pointCount] = x;
    o->y[o->pointCount] = y;
    o->pointCount++;
}

// Closes the open contour; drops the repeated start point and contours without area.
static void EndContour(Flattener* f) {
    GlyphOutline* o = f->out;
    if (!f->inContour)
        return;
    f->inContour = false;
    int count = o->pointCount - f->contourStart;
    // The closing segment is implied: a triangle that arrives as A, B, C, A is stored as three
    // points.
    if (count > 1 && o->x[o->pointCount - 1] == o->x[f->contourStart] &&
        o->y[o->pointCount - 1] == o->y[f->contourStart]) {
        o->pointCount--;
        count--;
    }
    if (count < 3) {
        // Rewinding pointCount gives the dropped contour's room to the next one.
        o->pointCount = f->contourStart;
        return;
    }
    if (o->contourCount >= glyphMaxContours) {
        f->overflow = true;
        o->pointCount = f->contourStart;
        return;
    }
    // The end is exclusive: contours of 4 and 3 points give ends 4 and 7.
    o->contourEnd[o->contourCount++] = o->pointCount;
}

// FreeType reports no end of a contour, so each move closes the one before it; LoadGlyphOutline
// closes the last.
static int MoveTo(const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    EndContour(f);
    f->contourStart = f->out->pointCount;
    f->inContour = true;
    AddPoint(f, to->x, to->y);
    return 0;
}

static int LineTo(const FT_Vector* to, void* user) {
    AddPoint(static_cast<Flattener*>(user), to->x, to->y);
    return 0;
}

// Segments needed so that a curve whose second derivative never exceeds bound stays within
// the tolerance: uniform steps of h in t deviate by at most h * h * bound / 8.
static int SegmentsFor(double bound) {
    // With h = 1 / n, bound / (8 n²) must not exceed the tolerance: a bound of 800 gives sqrt(100)
    // = 10 segments. A straight curve has bound 0 and still needs one; above 524288 the cap wins
    // and the tolerance is no longer kept.
    int n = (int)std::ceil(std::sqrt(bound / (8.0 * flatTolerance)));
    return n < 1 ? 1 : (n > maxCurveSegments ? maxCurveSegments : n);
}

static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    // Copied first, because AddPoint moves lastX and lastY while the loop still needs the start.
    double x0 = f->lastX, y0 = f->lastY;
    double x1 = control->x, y1 = control->y, x2 = to->x, y2 = to->y;
    // B''(t) = 2 (P0 - 2 P1 + P2)
    int n = SegmentsFor(2.0 * std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
    for (int k = 1; k < n; k++) {
        double t = (double)k / n, u = 1.0 - t;
        AddPoint(f, u * u * x0 + 2 * u * t * x1 + t * t * x2,
                 u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
    // The end point is added as given, not computed, so that EndContour's exact comparison
    // recognises a return to the start.
    AddPoint(f, x2, y2);
    return 0;
}

static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                   void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    double x0 = f->lastX, y0 = f->lastY;
    double x1 = control1->x, y1 = control1->y, x2 = control2->x, y2 = control2->y;
    double x3 = to->x, y3 = to->y;
    // B''(t) = 6 ((1 - t) (P0 - 2 P1 + P2) + t (P1 - 2 P2 + P3))
    double d1 = std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2);
    double d2 = std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3);
    // The second derivative is linear in t, so its length is greatest at one of the two ends.
    int n = SegmentsFor(6.0 * (d1 > d2 ? d1 : d2));
    for (int k = 1; k < n; k++) {
        double t = (double)k / n, u = 1.0 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        AddPoint(f, a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
    AddPoint(f, x3, y3);
    return 0;
}

bool OpenGlyphFace(const char* familyName) {
    // Whatever was open goes first, so a failed call leaves no face open.
    CloseGlyphFace();
    if (!familyName)
        return false;
    char file[sizeof glyphs.glyphFaceFile];
    int index = 0;
    if (!FindFontFile(familyName, file, sizeof file, &index))
        return false;
    if (FT_Init_FreeType(&glyphs.glyphLibrary) != 0) {
        glyphs.glyphLibrary = nullptr;
        return false;
    }
    if (FT_New_Face(glyphs.glyphLibrary, file, index, &glyphs.glyphFace) != 0 ||
        !FT_IS_SCALABLE(glyphs.glyphFace) ||
        FT_Select_Charmap(glyphs.glyphFace, FT_ENCODING_UNICODE) != 0 ||
        glyphs.glyphFace->units_per_EM == 0) {
        CloseGlyphFace();
        return false;
    }
    // Recorded only on success, so GlyphFaceFile stays empty after a failure.
    std::snprintf(glyphs.glyphFaceFile, sizeof glyphs.glyphFaceFile, "%s", file);
    return true;
}

bool LoadGlyphOutline(int code, GlyphOutline* out) {
    if (!glyphs.glyphFace || !out || code < 0 || code > 255)
        return false;
    // Outside 0x80..0x9F the code page agrees with Unicode: 0xE9 stays 0xE9, while 0x80 becomes
    // 0x20AC.
    unsigned long unicode = (code >= 0x80 && code < 0xA0) ? cp1252High[code - 0x80] : code;
    if (code >= 0x80 && code < 0xA0 && unicode == 0)
        return false;
    // Index 0 is the font's missing-glyph shape, which counts as failure here.
    FT_UInt glyphIndex = FT_Get_Char_Index(glyphs.glyphFace, unicode);
    if (glyphIndex == 0 ||
        FT_Load_Glyph(glyphs.glyphFace, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        glyphs.glyphFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    FT_Outline* outline = &glyphs.glyphFace->glyph->outline;
    // From here on out is overwritten, so its contents mean something only when true is returned.
    out->contourCount = 0;
    out->pointCount = 0;
    out->evenOdd = (outline->flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
    Flattener f = {out, 0.0, 0.0, 0, false, false};
    FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(outline, &funcs, &f) != 0)
        return false;
    EndContour(&f);
    if (f.overflow)
        return false;

    // Unscaled loading leaves design units; dividing makes the em 1.0, so 1024 of 2048 units
    // becomes 0.5.
    double em = glyphs.glyphFace->units_per_EM;
    for (int i = 0; i < out->pointCount; i++) {
        out->x[i] /= em;
        out->y[i] /= em;
    }
    out->advance = glyphs.glyphFace->glyph->advance.x / em;
    return true;
}

// The face must go before the library, which would otherwise free it too. Calling this with
// nothing open is harmless.
void CloseGlyphFace() {
    if (glyphs.glyphFace)
        FT_Done_Face(glyphs.glyphFace);
    if (glyphs.glyphLibrary)
        FT_Done_FreeType(glyphs.glyphLibrary);
    glyphs.glyphFace = nullptr;
    glyphs.glyphLibrary = nullptr;
    glyphs.glyphFaceFile[0] = '\0';
}

const char* GlyphFaceFile() {
    return glyphs.glyphFaceFile;
}
