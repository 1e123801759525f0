// Extruded outline font: each glyph filled by the GLU tessellator, front and back faces joined
// by side walls, compiled once into display lists that end with the glyph's advance. A build
// without the tessellator takes the same geometry from the font file (outline_font_file.h).
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

#include "assets/data_files.h"
#include "platform/gl1.h"

#include "platform/data_root.h"
#include "platform/glyphs.h"
#include "platform/report.h"
#include "scene/outline_font_file.h"

#include <cerrno>
#include <climits>

enum : int { fontListCount = 257, combinePoolSize = 4096 };

GLuint fontListBase = 0;

static const char* const sceneFaceName = "Courier New";

// The font's geometry, made on the preparing thread and compiled into lists later.
static struct {
    bool prepared;      // a recording waits for CompileOutlineFont
    bool hasOutlines;   // the face opened and the tessellator started; else no list is filled
    FontRecording font; // calls grown while recording, freed once compiled
    int callCapacity;
    bool outOfMemory; // a call did not fit: the lists stay unfilled, as without a face
} recording;

static void DropOutlineFontPreparation() {
    std::free(recording.font.calls);
    recording = {};
}

#if !defined(FROSTLUME_RECORDED_FONT)
// Load-time work areas for one glyph; the frame path never touches them.
static GlyphOutline glyph;
static GLdouble frontVertices[glyphMaxPoints][3];
static GLdouble backVertices[glyphMaxPoints][3];
static GLdouble combinePool[combinePoolSize][3];
static int combineUsed = 0;

static const double extrusionDepth = 0.1;

static bool Record(FontCallKind kind, GLenum primitive, const GLdouble* xyz) {
    if (recording.outOfMemory)
        return false;
    if (recording.font.callCount == recording.callCapacity) {
        const int capacity = recording.callCapacity ? recording.callCapacity * 2 : 65536;
        void* grown = std::realloc(recording.font.calls, sizeof(FontCall) * capacity);
        if (!grown) {
            recording.outOfMemory = true;
            return false;
        }
        recording.font.calls = static_cast<FontCall*>(grown);
        recording.callCapacity = capacity;
    }
    FontCall& call = recording.font.calls[recording.font.callCount++];
    call.kind = kind;
    call.primitive = primitive;
    if (xyz) {
        call.xyz[0] = xyz[0];
        call.xyz[1] = xyz[1];
        call.xyz[2] = xyz[2];
    }
    return true;
}

static void RecordNormal(GLdouble x, GLdouble y, GLdouble z) {
    const GLdouble xyz[3] = {x, y, z};
    Record(fontNormal, 0, xyz);
}

static void TessBegin(GLenum type) {
    Record(fontBegin, type, nullptr);
}

static void TessVertex(void* vertex) {
    Record(fontVertex, 0, static_cast<const GLdouble*>(vertex));
}

static void TessEnd() {
    Record(fontEnd, 0, nullptr);
}

// Registered only so that the tessellator hands out separate triangles, never strips or fans:
// llvmpipe's feedback mode faults on lists that mix those primitive types.
static void TessEdgeFlag(GLboolean) {}

// New vertices where contours cross; a full pool reuses the heaviest input vertex instead.
static void TessCombine(GLdouble coords[3], void* vertexData[4], GLfloat weight[4],
                        void** outData) {
    if (combineUsed < combinePoolSize) {
        GLdouble* v = combinePool[combineUsed++];
        v[0] = coords[0];
        v[1] = coords[1];
        v[2] = coords[2];
        *outData = v;
        return;
    }
    int heaviest = 0;
    for (int k = 1; k < 4; k++)
        if (vertexData[k] && weight[k] > weight[heaviest])
            heaviest = k;
    *outData = vertexData[heaviest];
}

// Winding number of the glyph's contours around (px, py).
static int WindingAt(double px, double py) {
    int winding = 0;
    int start = 0;
    for (int c = 0; c < glyph.contourCount; c++) {
        int end = glyph.contourEnd[c];
        for (int i = start; i < end; i++) {
            int j = i + 1 < end ? i + 1 : start;
            double x0 = glyph.x[i], y0 = glyph.y[i], x1 = glyph.x[j], y1 = glyph.y[j];
            double side = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
            if (y0 <= py && y1 > py && side > 0)
                winding++;
            else if (y0 > py && y1 <= py && side < 0)
                winding--;
        }
        start = end;
    }
    return winding;
}

static bool IsFilled(double px, double py) {
    int winding = WindingAt(px, py);
    return glyph.evenOdd ? (winding & 1) != 0 : winding != 0;
}

// True when the filled side of contour [start, end) lies left of its direction of travel.
static bool IsFilledLeft(int start, int end) {
    int longest = start;
    double longestLength = -1.0;
    for (int i = start; i < end; i++) {
        int j = i + 1 < end ? i + 1 : start;
        double length = std::hypot(glyph.x[j] - glyph.x[i], glyph.y[j] - glyph.y[i]);
        if (length > longestLength) {
            longestLength = length;
            longest = i;
        }
    }
    int j = longest + 1 < end ? longest + 1 : start;
    double dx = glyph.x[j] - glyph.x[longest], dy = glyph.y[j] - glyph.y[longest];
    double midX = 0.5 * (glyph.x[j] + glyph.x[longest]);
    double midY = 0.5 * (glyph.y[j] + glyph.y[longest]);
    return IsFilled(midX - dy * 1e-3, midY + dx * 1e-3);
}

// One face of the glyph, counter-clockwise seen from the side its normal points to.
static void EmitFace(GLUtesselator* tess, GLdouble (*vertices)[3], GLdouble normalZ) {
    RecordNormal(0.0, 0.0, normalZ);
    gluTessNormal(tess, 0.0, 0.0, normalZ);
    combineUsed = 0;
    gluTessBeginPolygon(tess, nullptr);
    int start = 0;
    for (int c = 0; c < glyph.contourCount; c++) {
        gluTessBeginContour(tess);
        for (int i = start; i < glyph.contourEnd[c]; i++)
            gluTessVertex(tess, vertices[i], vertices[i]);
        gluTessEndContour(tess);
        start = glyph.contourEnd[c];
    }
    gluTessEndPolygon(tess);
}

// Side walls between the faces, one flat quad per contour segment, normals pointing outward.
static void EmitWalls() {
    Record(fontBegin, GL_QUADS, nullptr);
    int start = 0;
    for (int c = 0; c < glyph.contourCount; c++) {
        int end = glyph.contourEnd[c];
        bool filledLeft = IsFilledLeft(start, end);
        for (int i = start; i < end; i++) {
            int j = i + 1 < end ? i + 1 : start;
            double dx = glyph.x[j] - glyph.x[i], dy = glyph.y[j] - glyph.y[i];
            double length = std::hypot(dx, dy);
            if (length == 0.0)
                continue;
            if (filledLeft) {
                RecordNormal(dy / length, -dx / length, 0.0);
                Record(fontVertex, 0, frontVertices[i]);
                Record(fontVertex, 0, backVertices[i]);
                Record(fontVertex, 0, backVertices[j]);
                Record(fontVertex, 0, frontVertices[j]);
            } else {
                RecordNormal(-dy / length, dx / length, 0.0);
                Record(fontVertex, 0, frontVertices[i]);
                Record(fontVertex, 0, frontVertices[j]);
                Record(fontVertex, 0, backVertices[j]);
                Record(fontVertex, 0, backVertices[i]);
            }
        }
        start = end;
    }
    Record(fontEnd, 0, nullptr);
}

// Records the glyph in the work area: its faces and walls, in the order they are drawn.
static void RecordGlyph(GLUtesselator* tess) {
    for (int i = 0; i < glyph.pointCount; i++) {
        frontVertices[i][0] = backVertices[i][0] = glyph.x[i];
        frontVertices[i][1] = backVertices[i][1] = glyph.y[i];
        frontVertices[i][2] = 0.0;
        backVertices[i][2] = -extrusionDepth;
    }
    gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                    glyph.evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    if (glyph.contourCount > 0) {
        EmitFace(tess, frontVertices, 1.0);
        EmitFace(tess, backVertices, -1.0);
        EmitWalls();
    }
}

static void PrepareOutlineFont(const char* faceName) {
    DropOutlineFontPreparation();
    recording.prepared = true;
    if (!OpenGlyphFace(faceName)) {
        Report("no font for the letters: no scalable face of \"%s\" or a fixed-pitch stand-in "
               "can be opened; the scroller shows no letters",
               faceName);
        return;
    }
    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        CloseGlyphFace();
        return;
    }
    recording.hasOutlines = true;
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(TessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(TessCombine));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(TessEdgeFlag));
    for (int code = 0; code < fontGlyphCount; code++) {
        RecordedGlyph& recorded = recording.font.glyphs[code];
        recorded.firstCall = recording.font.callCount;
        recorded.present = LoadGlyphOutline(code, &glyph);
        if (recorded.present) {
            RecordGlyph(tess);
            recorded.advance = glyph.advance;
        }
        recorded.callCount = recording.font.callCount - recorded.firstCall;
    }
    gluDeleteTess(tess);
    CloseGlyphFace();
}
#else
// Without a tessellator the scene font is the one the build recorded, whatever face is asked for.
static void PrepareOutlineFont(const char*) {
    char path[PATH_MAX];
    if (MakeDataPath(dataGlyphFile, path, sizeof path))
        ReadSceneFontFile(path);
    else
        Report("cannot load %s: %s", dataGlyphFile, strerror(errno));
    recording.prepared = true;
}
#endif

bool WriteSceneFontFile(const char* path) {
    PrepareOutlineFont(sceneFaceName);
    bool written = false;
    if (!recording.hasOutlines || recording.outOfMemory)
        Report("cannot record the font \"%s\": no outlines", sceneFaceName);
    else
        written = WriteFontFile(path, recording.font);
    DropOutlineFontPreparation();
    return written;
}

bool ReadSceneFontFile(const char* path) {
    DropOutlineFontPreparation();
    recording.prepared = true;
    recording.hasOutlines = ReadFontFile(path, &recording.font);
    recording.callCapacity = recording.font.callCount;
    return recording.hasOutlines;
}

// Replays one glyph's recorded calls into list, ending with its advance.
static void CompileGlyph(const RecordedGlyph& recorded, GLuint list) {
    glNewList(list, GL_COMPILE);
    const FontCall* call = recording.font.calls + recorded.firstCall;
    for (int i = 0; i < recorded.callCount; ++i, ++call) {
        switch (call->kind) {
        case fontBegin:
            glBegin(call->primitive);
            break;
        case fontNormal:
            glNormal3d(call->xyz[0], call->xyz[1], call->xyz[2]);
            break;
        case fontVertex:
            glVertex3dv(call->xyz);
            break;
        case fontEnd:
            glEnd();
            break;
        }
    }
    glTranslated(recorded.advance, 0.0, 0.0);
    glEndList();
}

// Fills list names base..base + 255 from the recording and frees it; a recording without
// outlines (no face, no tessellator, no memory for it) leaves the lists unfilled.
static void CompileOutlineFont(GLuint base) {
    if (recording.hasOutlines && !recording.outOfMemory) {
        for (int code = 0; code < fontGlyphCount; code++) {
            const RecordedGlyph& recorded = recording.font.glyphs[code];
            if (recorded.present) {
                CompileGlyph(recorded, base + code);
            } else {
                glNewList(base + code, GL_COMPILE); // no glyph for this code: an empty list
                glEndList();
            }
        }
    }
    DropOutlineFontPreparation();
}

// Reserves the lists and fills them, from the scene font's recording when one waits.
static GLuint BuildFont(const char* faceName, bool takePrepared) {
    const GLuint base = glGenLists(fontListCount);
    if (!takePrepared || !recording.prepared)
        PrepareOutlineFont(faceName);
    if (base != 0)
        CompileOutlineFont(base);
    DropOutlineFontPreparation();
    return base;
}

GLuint BuildOutlineFont(const char* faceName) {
    return BuildFont(faceName, false);
}

void PrepareSceneFont() {
    PrepareOutlineFont(sceneFaceName);
}

// The scene font's lists exist: released once, however often a host asks.
static bool sceneFontBuilt;

void BuildSceneFont() {
    sceneFontBuilt = true;
    glEnable(GL_DEPTH_TEST);
    fontListBase = BuildFont(sceneFaceName, true);
    glDisable(GL_DEPTH_TEST);
}

void PrintOutlineText(const char* format, ...) {
    if (!format)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0)
        text[0] = '\0';
    glPushAttrib(GL_LIST_BIT);
    glListBase(fontListBase);
    glCallLists((GLsizei)std::strlen(text), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}

void FreeOutlineFont() {
    if (fontListBase != 0) // never built: list names 0..256 belong to others
        glDeleteLists(fontListBase, fontListCount);
}

void FreeSceneFont() {
    if (sceneFontBuilt)
        FreeOutlineFont();
    sceneFontBuilt = false;
}

void DropSceneFontPreparation() {
    DropOutlineFontPreparation();
}
