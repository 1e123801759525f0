// Extruded outline font: each glyph filled by the GLU tessellator, front and back faces joined
// by side walls, compiled once into display lists that end with the glyph's advance.
#include "scene/outline_font.h"
#include "scene/outline_font_testing.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

#include "platform/gl1.h"

#include "platform/data_root.h"
#include "platform/glyphs.h"
#include "platform/report.h"
#include "scene/outline_font_file.h"

#include <cerrno>
#include <climits>

enum : int { fontListCount = 257, fontGlyphCount = 256, combinePoolSize = 4096 };

GLuint fontListBase = 0;

#if !defined(FROSTLUME_RECORDED_FONT)
// Load-time work areas for one glyph; the frame path never touches them.
static GlyphOutline glyph;
static GLdouble frontVertices[glyphMaxPoints][3];
static GLdouble backVertices[glyphMaxPoints][3];
static GLdouble combinePool[combinePoolSize][3];
static int combineUsed = 0;

static const double extrusionDepth = 0.1;
#endif

static const char* const sceneFaceName = "Courier New";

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
static struct {
    bool prepared;    // a recording waits for CompileOutlineFont
    bool hasOutlines; // the face opened and the tessellator started; else no list is filled
    RecordedGlyph glyphs[fontGlyphCount];
    FontCall* calls; // grown while recording, freed once compiled
    int callCount;
    int callCapacity;
    bool outOfMemory; // a call did not fit: the lists stay unfilled, as without a face
} recording;

static void DropOutlineFontPreparation();
static void PrepareOutlineFont(const char* faceName);

static bool Record(FontCallKind kind, GLenum primitive, const GLdouble* xyz) {
    if (recording.outOfMemory)
        return false;
    if (recording.callCount == recording.callCapacity) {
        const int capacity = recording.callCapacity ? recording.callCapacity * 2 : 65536;
        void* grown = std::realloc(recording.calls, sizeof(FontCall) * capacity);
        if (!grown) {
            recording.outOfMemory = true;
            return false;
        }
        recording.calls = static_cast<FontCall*>(grown);
        recording.callCapacity = capacity;
    }
    FontCall& call = recording.calls[recording.callCount++];
    call.kind = kind;
    call.primitive = primitive;
    if (xyz) {
        call.xyz[0] = xyz[0];
        call.xyz[1] = xyz[1];
        call.xyz[2] = xyz[2];
    }
    return true;
}

#if !defined(FROSTLUME_RECORDED_FONT)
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
        RecordedGlyph& recorded = recording.glyphs[code];
        recorded.firstCall = recording.callCount;
        recorded.present = LoadGlyphOutline(code, &glyph);
        if (recorded.present) {
            RecordGlyph(tess);
            recorded.advance = glyph.advance;
        }
        recorded.callCount = recording.callCount - recorded.firstCall;
    }
    gluDeleteTess(tess);
    CloseGlyphFace();
}
#endif

// The font file: "FLFONT1\n"; for each code 0..255 whether the face has its glyph (1 byte), its
// advance (an 8-byte double) and its number of calls (4 bytes); then the calls of all glyphs in
// code order, each a kind byte, then for a begin its primitive (1 byte), for a normal or a vertex
// three 4-byte floats, the precision the GL keeps of a coordinate anyway. Little-endian.
static const char fontFileMagic[8] = {'F', 'L', 'F', 'O', 'N', 'T', '1', '\n'};
static const int fontFileMaxCalls = 8 * 1024 * 1024;
static const char* const fontFileName = "data/glyphs.bin";

static bool PutBytes(FILE* file, const void* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, file) == size;
}

static bool PutWord(FILE* file, uint32_t word) {
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                              uint8_t(word >> 24)};
    return PutBytes(file, bytes, 4);
}

static bool PutFloat(FILE* file, double value) {
    const float single = static_cast<float>(value);
    uint32_t word;
    std::memcpy(&word, &single, 4);
    return PutWord(file, word);
}

static bool PutDouble(FILE* file, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return PutWord(file, uint32_t(bits)) && PutWord(file, uint32_t(bits >> 32));
}

// Writes the recording into file; false when a write fails.
static bool WriteRecording(FILE* file) {
    bool written = PutBytes(file, fontFileMagic, sizeof fontFileMagic);
    for (const RecordedGlyph& recorded : recording.glyphs) {
        const uint8_t present = recorded.present ? 1 : 0;
        written = written && PutBytes(file, &present, 1) &&
                  PutDouble(file, recorded.present ? recorded.advance : 0.0) &&
                  PutWord(file, static_cast<uint32_t>(recorded.callCount));
    }
    for (int i = 0; written && i < recording.callCount; ++i) {
        const FontCall& call = recording.calls[i];
        const uint8_t kind = call.kind;
        written = PutBytes(file, &kind, 1);
        if (call.kind == fontBegin) {
            const uint8_t primitive = static_cast<uint8_t>(call.primitive);
            written = written && PutBytes(file, &primitive, 1);
        } else if (call.kind == fontNormal || call.kind == fontVertex) {
            written = written && PutFloat(file, call.xyz[0]) && PutFloat(file, call.xyz[1]) &&
                      PutFloat(file, call.xyz[2]);
        }
    }
    return written;
}

// Reads from bytes[at..size): false once the data runs out.
struct FontFileReader {
    const uint8_t* bytes;
    size_t size;
    size_t at;
};

static bool TakeBytes(FontFileReader* reader, void* out, size_t count) {
    if (reader->size - reader->at < count)
        return false;
    std::memcpy(out, reader->bytes + reader->at, count);
    reader->at += count;
    return true;
}

static bool TakeWord(FontFileReader* reader, uint32_t* word) {
    uint8_t b[4];
    if (!TakeBytes(reader, b, 4))
        return false;
    *word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

static bool TakeFloat(FontFileReader* reader, GLdouble* value) {
    uint32_t word;
    if (!TakeWord(reader, &word))
        return false;
    float single;
    std::memcpy(&single, &word, 4);
    *value = single;
    return std::isfinite(single);
}

static bool TakeDouble(FontFileReader* reader, double* value) {
    uint32_t low, high;
    if (!TakeWord(reader, &low) || !TakeWord(reader, &high))
        return false;
    const uint64_t bits = uint64_t(high) << 32 | low;
    std::memcpy(value, &bits, 8);
    return std::isfinite(*value);
}

static bool IsRecordedPrimitive(uint8_t primitive) {
    return primitive == GL_TRIANGLES || primitive == GL_TRIANGLE_STRIP ||
           primitive == GL_TRIANGLE_FAN || primitive == GL_QUADS;
}

// Fills the recording from a font file's bytes; false, with the recording's outlines left out,
// when they are not such a file. Each glyph's calls must pair every begin with an end.
static bool ReadRecording(const uint8_t* bytes, size_t size) {
    FontFileReader reader = {bytes, size, 0};
    char magic[sizeof fontFileMagic];
    if (!TakeBytes(&reader, magic, sizeof magic) ||
        std::memcmp(magic, fontFileMagic, sizeof magic) != 0)
        return false;
    long total = 0;
    for (RecordedGlyph& recorded : recording.glyphs) {
        uint8_t present;
        uint32_t callCount;
        if (!TakeBytes(&reader, &present, 1) || present > 1 ||
            !TakeDouble(&reader, &recorded.advance) || !TakeWord(&reader, &callCount) ||
            callCount > static_cast<uint32_t>(fontFileMaxCalls))
            return false;
        recorded.present = present == 1;
        recorded.firstCall = static_cast<int>(total);
        recorded.callCount = static_cast<int>(callCount);
        total += callCount;
        if (total > fontFileMaxCalls)
            return false;
    }
    for (const RecordedGlyph& recorded : recording.glyphs) {
        bool open = false;
        for (int i = 0; i < recorded.callCount; ++i) {
            uint8_t kind, primitive = 0;
            GLdouble xyz[3] = {};
            if (!TakeBytes(&reader, &kind, 1))
                return false;
            if (kind == fontBegin) {
                if (open || !TakeBytes(&reader, &primitive, 1) || !IsRecordedPrimitive(primitive))
                    return false;
                open = true;
            } else if (kind == fontNormal || kind == fontVertex) {
                if (!TakeFloat(&reader, &xyz[0]) || !TakeFloat(&reader, &xyz[1]) ||
                    !TakeFloat(&reader, &xyz[2]) || (kind == fontVertex && !open))
                    return false;
            } else if (kind == fontEnd) {
                if (!open)
                    return false;
                open = false;
            } else {
                return false;
            }
            if (!Record(static_cast<FontCallKind>(kind), primitive,
                        kind == fontBegin || kind == fontEnd ? nullptr : xyz))
                return false;
        }
        if (open)
            return false;
    }
    return reader.at == reader.size;
}

bool WriteSceneFontFile(const char* path) {
    PrepareOutlineFont(sceneFaceName);
    bool written = false;
    if (!recording.hasOutlines || recording.outOfMemory) {
        Report("cannot record the font \"%s\": no outlines", sceneFaceName);
    } else if (FILE* file = std::fopen(path, "wb")) {
        written = WriteRecording(file);
        written = std::fclose(file) == 0 && written;
        if (!written)
            Report("cannot write %s: %s", path, strerror(errno));
    } else {
        Report("cannot write %s: %s", path, strerror(errno));
    }
    DropOutlineFontPreparation();
    return written;
}

bool ReadSceneFontFile(const char* path) {
    DropOutlineFontPreparation();
    recording.prepared = true;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        Report("cannot load %s: %s", path, strerror(errno));
        return false;
    }
    uint8_t* bytes = nullptr;
    size_t size = 0;
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long length = read ? std::ftell(file) : -1;
    read = length >= 0 && length <= 64L * 1024 * 1024 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        size = static_cast<size_t>(length);
        bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        read = bytes && std::fread(bytes, 1, size, file) == size;
    }
    std::fclose(file);
    const bool understood = read && ReadRecording(bytes, size);
    std::free(bytes);
    if (!understood) {
        Report("cannot load %s: %s", path, read ? "not a font file of this program" : "unreadable");
        DropOutlineFontPreparation();
        recording.prepared = true;
        return false;
    }
    recording.hasOutlines = true;
    return true;
}

#if defined(FROSTLUME_RECORDED_FONT)
// Without a tessellator the scene font is the one the build recorded, whatever face is asked for.
static void PrepareOutlineFont(const char*) {
    char path[PATH_MAX];
    if (MakeDataPath(fontFileName, path, sizeof path))
        ReadSceneFontFile(path);
    else
        Report("cannot load %s: %s", fontFileName, strerror(errno));
    recording.prepared = true;
}
#endif

static void DropOutlineFontPreparation() {
    std::free(recording.calls);
    recording = {};
}

// Replays one glyph's recorded calls into list, ending with its advance.
static void CompileGlyph(const RecordedGlyph& recorded, GLuint list) {
    glNewList(list, GL_COMPILE);
    const FontCall* call = recording.calls + recorded.firstCall;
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
            const RecordedGlyph& recorded = recording.glyphs[code];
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
