// The GL 1.1 layer over OpenGL ES 2 / WebGL 1: the demo's fixed-function calls as vertex buffers
// and three small shaders (colour only, texture, sphere-mapped texture). Few calls reach the
// context, each of which costs a crossing into the browser: the triangles of successive glEnds
// under the same state go as one draw, moved into eye space on the way, and lists recorded one
// after another share one buffer.
#include "platform/gl_layer.h"

#include "platform/report.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// One vertex as the shaders take it: attribute 0 position, 1 normal, 2 texture coordinate, 3
// colour.
struct LayerVertex {
    // Twelve floats with no padding, 48 bytes: the offsets are 0, 12, 24 and 32. PointAttributes
    // takes them from offsetof and sizeof, but its component counts (3, 3, 2, 4) must follow a
    // change of these array sizes by hand.
    GLfloat position[3];
    GLfloat normal[3];
    GLfloat texCoord[2];
    GLfloat colour[4];
};

// These numbers are tied to the shaders' attribute names by glBindAttribLocation in BuildProgram,
// and they index attributeArrayOn.
enum : int {
    attributePosition,
    attributeNormal,
    attributeTexCoord,
    attributeColour,
    attributeCount
};
// Which attributes a recorded draw carries per vertex; the others come from the current values
// when the list is called, as in GL.
enum : unsigned { ownNormal = 1, ownTexCoord = 2, ownColour = 4 };

enum : int {
    // 4092 divides by both 3 and 4 (1364 triangles, 1023 quads), so AddVertex can cut a long run
    // here without splitting a shape.
    immediateCapacity = 4092, // whole triangles and whole quads
    // The worst case is a wide line loop, where each vertex starts an edge that becomes a quad of
    // 6 vertices; quads need just 6 for 4.
    expandedCapacity = 6 * immediateCapacity,
    // As large as the biggest expansion, so one primitive fits once AddToBatch has flushed.
    batchCapacity = expandedCapacity,
    listNameCount = 1024,
    listOpCapacity = 8192,
    modelviewDepth = 32,
    projectionDepth = 8,
    attribDepth = 8,
};

// The order is shared with the table of defines in BuildProgram: a new kind needs its entry there
// at the same place.
enum ProgramKind : int { programColour, programTexture, programSphere, programCount };

struct LayerProgram {
    GLuint program;
    GLint mvp, modelview, normalMatrix; // uniform locations (-1: not used by this one)
    // Holds a projectionVersion when eyeSpace is set and a matrixVersion otherwise. 0 matches
    // neither counter's starting value of 1, so a new program gets its matrices on first use.
    unsigned matrixVersion;             // of the matrices it last got
    bool eyeSpace;                      // they were those of vertices already in eye space
};

enum ListOpKind : uint8_t { opDraw, opTranslate };
// One step of a list, replayed in order by LayerCallList. A translation is kept as a step because
// it changes the matrix for the draws after it and for whatever follows the list.
struct ListOp {
    ListOpKind kind;
    GLenum mode;         // of opDraw: GL_TRIANGLES or GL_LINE_LOOP
    unsigned attributes; // of opDraw: own* bits
    // Counted from the start of the shared buffer, not from this list's own first vertex.
    GLint first;         // of opDraw: vertex range in the list's buffer
    GLsizei count;
    GLfloat xyz[3]; // of opTranslate
};
// The current values a list leaves behind: those set inside it (own* bits in leaves).
struct CurrentValues {
    GLfloat colour[4], normal[3], texCoord[2];
};
// A list is the range firstOp to firstOp + opCount in listOps plus a buffer it may share. opCount
// is set at glEndList, so a list still being recorded counts as empty until then.
struct LayerList {
    bool reserved;
    bool awaitingBuffer; // recorded, its vertices waiting with those of the lists after it
    GLuint buffer;       // 0: nothing drawn; shared with the lists recorded with it
    int firstOp;
    int opCount;
    // The own* bits of the values set while recording; a call of the list puts just those from
    // last into the current values.
    unsigned leaves;
    CurrentValues last;
};

struct Matrix {
    GLfloat m[16]; // column-major, as GL keeps it
};

// LayerPushAttrib fills in the whole record whatever the mask says; the mask decides at
// LayerPopAttrib which parts come back.
struct AttribRecord {
    GLbitfield mask;
    GLuint listBase;
    bool blend, depthTest, texture2D, texGenS, texGenT;
    GLfloat colour[4], normal[3], texCoord[2];
};

static bool started;
static LayerProgram programs[programCount];
// One buffer for everything not in a list, refilled by DrawStream for each draw.
static GLuint streamBuffer;

// Current vertex attributes.
static GLfloat currentColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static GLfloat currentNormal[3] = {0.0f, 0.0f, 1.0f};
static GLfloat currentTexCoord[2];

// Enables the layer keeps itself, and those it mirrors for glPushAttrib.
static bool texture2DOn, texGenSOn, texGenTOn, blendOn, depthTestOn;
static GLfloat lineWidth = 1.0f;
// The texture bound; 0, the default one, which no picture ever fills, draws untextured as in GL.
static GLuint boundTexture;
static GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;

// The primitive between glBegin and glEnd.
static struct {
    bool inside;
    GLenum mode;
    int count;
    unsigned attributes; // own* bits set by calls inside it
    LayerVertex vertices[immediateCapacity];
} primitive;
// Scratch space for ExpandPrimitive, overwritten by the next primitive, so its contents must be
// drawn or copied before FlushPrimitive returns.
static LayerVertex expanded[expandedCapacity];

// Display lists: names 1..listNameCount, and their ops in one pool in name order of recording.
static LayerList lists[listNameCount + 1];
// The pool has no gaps: DropListOps closes the hole a list leaves and corrects firstOp of the
// lists behind it.
static ListOp listOps[listOpCapacity];
static int listOpCount;
static GLuint listBase;
// The lists being recorded: their vertices grow on the heap at load time, and go into one buffer
// before anything else is done.
static struct {
    GLuint name; // being recorded; 0: none
    unsigned attributes;
    CurrentValues before;  // the current values at glNewList, back at glEndList
    LayerVertex* vertices; // of every list since the last upload
    // A count above 0 while name is 0 means finished lists are waiting for their buffer; Settle
    // tests exactly this.
    int count;
    int capacity;
} recording;

// Triangles of immediate mode waiting to be drawn together, in eye space.
static struct {
    // The batch holds no note of its texture, blending or projection. Whatever changes one of
    // these must draw the batch first, or the waiting triangles would come out in the new state.
    int count;
    LayerVertex vertices[batchCapacity];
} batch;

static Matrix modelviewStack[modelviewDepth];
static Matrix projectionStack[projectionDepth];
static int modelviewTop, projectionTop;
static bool projectionMode;
// Two counters, because batched vertices depend on the projection alone: a model-view change must
// not make their matrices look out of date.
static unsigned matrixVersion = 1;     // moves on with every change to either matrix
static unsigned projectionVersion = 1; // with every change to the projection
// The product of the two top matrices as of mvpVersion, shared by the programs so that it is
// worked out once per change.
static Matrix mvpMatrix;
static unsigned mvpVersion;

static AttribRecord attribStack[attribDepth];
static int attribTop;

// What the context was last told, to skip repeating it.
static GLuint boundArrayBuffer;
// Separate from boundArrayBuffer, since a buffer can be bound without the attribute pointers
// having been moved to it.
static GLuint pointedBuffer; // the buffer the attribute pointers were last set for
static bool attributeArrayOn[attributeCount];
static GLuint usedProgram;

// One source serves the three programs; the define that CompileShader puts in front picks the
// variant. For the sphere map, a surface facing the eye has u = (0, 0, -1) and n = (0, 0, 1), so r
// = (0, 0, 1), m = 4 and the coordinate is (0.5, 0.5), the middle of the picture.
static const char* const vertexShaderSource = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 texCoord;
attribute vec4 colour;
uniform mat4 mvp;
uniform mat4 modelview;
uniform mat3 normalMatrix;
varying vec4 vColour;
varying vec2 vTexCoord;
void main() {
    gl_Position = mvp * vec4(position, 1.0);
    vColour = colour;
#if defined(SPHERE)
    // Sphere-map generation: the eye-space reflection r of the unit view direction u about the
    // normal n, and s, t = r.xy / (2 |r + (0, 0, 1)|) + 1/2.
    vec3 u = normalize((modelview * vec4(position, 1.0)).xyz);
    vec3 n = normalMatrix * normal;
    vec3 r = u - 2.0 * n * dot(n, u);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    vTexCoord = vec2(r.x / m + 0.5, r.y / m + 0.5);
#elif defined(TEXTURE)
    vTexCoord = texCoord;
#endif
}
)";

// ES 2 has no default float precision in fragment shaders, so one must be named, and highp is
// optional there. The texture is multiplied by the vertex colour, like GL's modulate mode.
static const char* const fragmentShaderSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D picture;
varying vec4 vColour;
varying vec2 vTexCoord;
void main() {
#if defined(TEXTURE) || defined(SPHERE)
    gl_FragColor = vColour * texture2D(picture, vTexCoord);
#else
    gl_FragColor = vColour;
#endif
}
)";

// --- Matrices ------------------------------------------------------------------------------------

static const double pi = 3.14159265358979323846;

static const Matrix identityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

static void FlushBatch();

// The reference is to the slot that is on top now; take it again after a push, a pop or a change
// of matrix mode.
static Matrix& TopMatrix() {
    return projectionMode ? projectionStack[projectionTop] : modelviewStack[modelviewTop];
}

// Before the top matrix changes: the batch waiting was made under the projection as it is.
static void ChangingTop() {
    // A model-view change needs no flush, as the batch already holds eye-space positions. The
    // flush must come before the version moves: otherwise the program would note the new version
    // while receiving the old projection, and the new one would later be skipped as already sent.
    if (projectionMode) {
        FlushBatch();
        ++projectionVersion;
    }
    // Moves for both stacks, since the combined product depends on both.
    ++matrixVersion;
}

// product = a * b, in single precision and in the order Mesa sums.
static void MultiplyMatrices(const Matrix& a, const Matrix& b, Matrix* product) {
    // Built aside because product may be the same object as a or b; MultiplyTop passes the top
    // matrix as both input and output.
    Matrix result;
    for (int row = 0; row < 4; ++row) {
        const GLfloat a0 = a.m[row], a1 = a.m[4 + row], a2 = a.m[8 + row], a3 = a.m[12 + row];
        for (int column = 0; column < 4; ++column) {
            const GLfloat* b_ = b.m + 4 * column;
            result.m[4 * column + row] = a0 * b_[0] + a1 * b_[1] + a2 * b_[2] + a3 * b_[3];
        }
    }
    *product = result;
}

// The new matrix goes on the right, so it acts on vertices before what was there already, as in
// GL.
static void MultiplyTop(const Matrix& by) {
    ChangingTop();
    Matrix& top = TopMatrix();
    MultiplyMatrices(top, by, &top);
}

// The product with a translation matrix, of which only the last column differs from the old top.
// From the identity, moving by (0, 0, -5) and then by (1, 2, 0) leaves (1, 2, -5) there.
static void Translate(GLfloat x, GLfloat y, GLfloat z) {
    ChangingTop();
    GLfloat* m = TopMatrix().m;
    // The fourth row is included so that the result is also right for a projective matrix.
    for (int row = 0; row < 4; ++row)
        m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

// The normals' matrix, column-major: the inverse transpose of the upper 3 x 3 of m, its
// cofactors over its determinant.
static void NormalMatrixOf(const Matrix& matrix, GLfloat normalMatrix[9]) {
    const GLfloat* m = matrix.m;
    auto a = [m](int row, int column) { return m[4 * column + row]; };
    GLfloat cofactor[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Taking the other two rows and columns in cyclic order builds the cofactor's sign in.
            // For row 0, column 1 this gives a12 * a20 - a10 * a22, already the negated minor. A
            // uniform scale of 2 has cofactors 4 and determinant 8, so normals are scaled by 0.5.
            const int r0 = (row + 1) % 3, r1 = (row + 2) % 3;
            const int c0 = (column + 1) % 3, c1 = (column + 2) % 3;
            cofactor[row][column] = a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
        }
    }
    const GLfloat determinant =
        a(0, 0) * cofactor[0][0] + a(0, 1) * cofactor[0][1] + a(0, 2) * cofactor[0][2];
    // A matrix that flattens space has no inverse; its normals become zero instead of infinite.
    const GLfloat scale = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            normalMatrix[3 * column + row] = cofactor[row][column] * scale;
}

// The model-view-projection product, the model-view and the normals' matrix into program p, when
// they changed since it last got them; for vertices in eye space, the projection and identities.
static void UpdateMatrices(LayerProgram& p, bool eyeSpace) {
    // Program p must be the one in use, as glUniform calls go to the current program;
    // UseProgramForState sees to that.
    const unsigned version = eyeSpace ? projectionVersion : matrixVersion;
    // The flag is compared as well because the two counters run separately and can hold the same
    // number while standing for different matrices.
    if (p.matrixVersion == version && p.eyeSpace == eyeSpace)
        return;
    p.matrixVersion = version;
    p.eyeSpace = eyeSpace;
    static const GLfloat identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Positions and normals were transformed by AddToBatch, so the model-view step must do nothing
    // here; applying it again would move them twice.
    if (eyeSpace) {
        glUniformMatrix4fv(p.mvp, 1, GL_FALSE, projectionStack[projectionTop].m);
        if (p.modelview >= 0)
            glUniformMatrix4fv(p.modelview, 1, GL_FALSE, identityMatrix.m);
        if (p.normalMatrix >= 0)
            glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, identity3);
        return;
    }
    const Matrix& modelview = modelviewStack[modelviewTop];
    if (mvpVersion != matrixVersion) {
        MultiplyMatrices(projectionStack[projectionTop], modelview, &mvpMatrix);
        mvpVersion = matrixVersion;
    }
    glUniformMatrix4fv(p.mvp, 1, GL_FALSE, mvpMatrix.m);
    if (p.modelview >= 0)
        glUniformMatrix4fv(p.modelview, 1, GL_FALSE, modelview.m);
    if (p.normalMatrix >= 0) {
        GLfloat normalMatrix[9];
        NormalMatrixOf(modelview, normalMatrix);
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normalMatrix);
    }
}

// Every mode other than GL_PROJECTION selects the model-view stack.
void LayerMatrixMode(GLenum mode) {
    projectionMode = mode == GL_PROJECTION;
}

void LayerLoadIdentity() {
    ChangingTop();
    TopMatrix() = identityMatrix;
}

// The copy leaves the top matrix's value unchanged, so no version moves and the batch can go on
// waiting. On a full stack the push does nothing.
void LayerPushMatrix() {
    if (projectionMode) {
        if (projectionTop + 1 < projectionDepth) {
            projectionStack[projectionTop + 1] = projectionStack[projectionTop];
            ++projectionTop;
        }
    } else if (modelviewTop + 1 < modelviewDepth) {
        modelviewStack[modelviewTop + 1] = modelviewStack[modelviewTop];
        ++modelviewTop;
    }
}

void LayerPopMatrix() {
    int& top = projectionMode ? projectionTop : modelviewTop;
    // The bottom matrix cannot be popped. ChangingTop comes before the step down so that waiting
    // triangles are drawn under the projection being left.
    if (top > 0) {
        ChangingTop();
        --top;
    }
}

void LayerTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    // While a list is recorded and the pool has room, the move is stored and the matrix stays as
    // it is; LayerCallList applies it on replay.
    if (recording.name != 0 && listOpCount < listOpCapacity) {
        ListOp& op = listOps[listOpCount++];
        op.kind = opTranslate;
        op.xyz[0] = x;
        op.xyz[1] = y;
        op.xyz[2] = z;
        return;
    }
    Translate(x, y, z);
}

void LayerTranslated(GLdouble x, GLdouble y, GLdouble z) {
    LayerTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

// The axis-and-angle rotation matrix, multiplied onto the top. For 90 degrees about z, c is about
// 0 and s is 1, so m[1] = 1 and m[4] = -1: the x axis turns onto y.
void LayerRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    // A zero angle changes nothing and a zero axis has no direction to normalise; leaving early
    // also avoids a needless new matrix version.
    if (angle == 0.0f || length == 0.0f)
        return;
    x /= length;
    y /= length;
    z /= length;
    const GLfloat s = std::sin(static_cast<GLfloat>(angle * pi / 180.0));
    const GLfloat c = std::cos(static_cast<GLfloat>(angle * pi / 180.0));
    const GLfloat c1 = 1.0f - c;
    Matrix rotation = identityMatrix;
    GLfloat* m = rotation.m;
    m[0] = c1 * x * x + c;
    m[4] = c1 * x * y - z * s;
    m[8] = c1 * z * x + y * s;
    m[1] = c1 * x * y + z * s;
    m[5] = c1 * y * y + c;
    m[9] = c1 * y * z - x * s;
    m[2] = c1 * z * x - y * s;
    m[6] = c1 * y * z + x * s;
    m[10] = c1 * z * z + c;
    MultiplyTop(rotation);
}

// With fovy 90, aspect 1, near 1 and far 3, the cotangent is 1, m[10] = -2 and m[14] = -3. A point
// at z = -1 gets depth (2 - 3) / 1 = -1, and one at z = -3 gets (6 - 3) / 3 = 1, the two ends of
// the depth range.
void LayerGluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double half = fovy / 2.0 * pi / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(half);
    // An empty depth range, a zero angle or a zero aspect would divide by zero; the matrix is left
    // as it was.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0)
        return;
    const double cotangent = std::cos(half) / sine;
    Matrix projection = identityMatrix;
    projection.m[0] = static_cast<GLfloat>(cotangent / aspect);
    projection.m[5] = static_cast<GLfloat>(cotangent);
    projection.m[10] = static_cast<GLfloat>(-(zFar + zNear) / depth);
    // Makes the clip-space w equal to -z, so the division by w shrinks things with distance.
    projection.m[11] = -1.0f;
    projection.m[14] = static_cast<GLfloat>(-2.0 * zNear * zFar / depth);
    projection.m[15] = 0.0f;
    MultiplyTop(projection);
}

// Maps left..right and bottom..top onto -1..1. With left 0 and right 640, the scale is 2 / 640 and
// the offset -1, so x = 0 goes to -1 and x = 640 to 1.
void LayerGluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    const GLfloat l = static_cast<GLfloat>(left), r = static_cast<GLfloat>(right);
    const GLfloat b = static_cast<GLfloat>(bottom), t = static_cast<GLfloat>(top);
    if (l == r || b == t)
        return;
    Matrix ortho = identityMatrix;
    ortho.m[0] = 2.0f / (r - l);
    ortho.m[12] = -(r + l) / (r - l);
    ortho.m[5] = 2.0f / (t - b);
    ortho.m[13] = -(t + b) / (t - b);
    ortho.m[10] = -1.0f; // near -1, far 1
    MultiplyTop(ortho);
}

// A vector of length zero stays as it is instead of becoming NaN.
static void Normalise(GLfloat v[3]) {
    const GLfloat length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f)
        return;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

static void Cross(const GLfloat a[3], const GLfloat b[3], GLfloat out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Builds a rotation whose rows are side, true up and backward, then moves the eye to the origin.
// Looking along -z with up along y gives side (1, 0, 0) and true up (0, 1, 0), so the rotation is
// the identity.
void LayerGluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                    GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    GLfloat forward[3] = {static_cast<GLfloat>(centerX - eyeX),
                          static_cast<GLfloat>(centerY - eyeY),
                          static_cast<GLfloat>(centerZ - eyeZ)};
    const GLfloat up[3] = {static_cast<GLfloat>(upX), static_cast<GLfloat>(upY),
                           static_cast<GLfloat>(upZ)};
    Normalise(forward);
    GLfloat side[3], trueUp[3];
    Cross(forward, up, side);
    Normalise(side);
    // Side and forward are unit vectors at right angles here, so their product has unit length
    // without another Normalise.
    Cross(side, forward, trueUp);
    Matrix view = identityMatrix;
    for (int i = 0; i < 3; ++i) {
        view.m[4 * i] = side[i];
        view.m[4 * i + 1] = trueUp[i];
        view.m[4 * i + 2] = -forward[i];
    }
    MultiplyTop(view);
    // Coming after the rotation in the product, this acts on the vertices first: the world moves
    // by minus the eye, then turns. It uses Translate directly, so it is not recorded into a list.
    Translate(static_cast<GLfloat>(-eyeX), static_cast<GLfloat>(-eyeY),
              static_cast<GLfloat>(-eyeZ));
}

// --- Shaders and drawing -------------------------------------------------------------------------

static GLuint CompileShader(GLenum kind, const char* defines, const char* source) {
    // Returns 0 after reporting the log when compilation fails; otherwise the caller owns the
    // shader.
    const GLuint shader = glCreateShader(kind);
    // GL joins the strings in order, so the define stands before the source's #if lines.
    const char* parts[2] = {defines, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[512] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        Report("the GL layer's shader did not compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

static bool BuildProgram(ProgramKind kind) {
    static const char* const defines[programCount] = {"\n", "#define TEXTURE 1\n",
                                                      "#define SPHERE 1\n"};
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, defines[kind], vertexShaderSource);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, defines[kind], fragmentShaderSource);
    if (vertex == 0 || fragment == 0)
        return false;
    LayerProgram& p = programs[kind];
    p.program = glCreateProgram();
    glAttachShader(p.program, vertex);
    glAttachShader(p.program, fragment);
    // Locations take effect at link time, so these calls must come before glLinkProgram. With the
    // same numbers in all three programs, the attribute pointers stay valid when the program
    // changes.
    glBindAttribLocation(p.program, attributePosition, "position");
    glBindAttribLocation(p.program, attributeNormal, "normal");
    glBindAttribLocation(p.program, attributeTexCoord, "texCoord");
    glBindAttribLocation(p.program, attributeColour, "colour");
    glLinkProgram(p.program);
    // The program keeps attached shaders alive; deleting them here just lets them go together with
    // it.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[512] = "";
        glGetProgramInfoLog(p.program, sizeof log, nullptr, log);
        Report("the GL layer's shaders did not link: %s", log);
        return false;
    }
    p.mvp = glGetUniformLocation(p.program, "mvp");
    // Only the sphere map looks at the eye-space position and normal.
    p.modelview = kind == programSphere ? glGetUniformLocation(p.program, "modelview") : -1;
    p.normalMatrix = kind == programSphere ? glGetUniformLocation(p.program, "normalMatrix") : -1;
    p.matrixVersion = 0;
    // glUniform1i writes to the program in use. The sampler stays on texture unit 0 from here on,
    // and its location is -1 in the colour-only program, which has no picture.
    glUseProgram(p.program);
    const GLint picture = glGetUniformLocation(p.program, "picture");
    if (picture >= 0)
        glUniform1i(picture, 0);
    return true;
}

// Resets the layer's notes without any GL call, so the next bind, pointer setup and glUseProgram
// are sent instead of being skipped.
static void ForgetContextState() {
    boundArrayBuffer = 0;
    pointedBuffer = 0;
    for (bool& on : attributeArrayOn)
        on = false;
    usedProgram = 0;
}

bool StartGlLayer() {
    if (started)
        return true;
    for (int kind = 0; kind < programCount; ++kind) {
        if (!BuildProgram(static_cast<ProgramKind>(kind))) {
            // Removes the programs built before the one that failed; those not yet made are 0 and
            // are passed over.
            StopGlLayer();
            return false;
        }
    }
    glGenBuffers(1, &streamBuffer);
    ForgetContextState();
    // BuildProgram left the last program in use, while usedProgram has just been set to 0; this
    // brings the context into line with it.
    glUseProgram(0);
    // The context's state as the layer's copies of it start.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindTexture(GL_TEXTURE_2D, 0);
    modelviewStack[0] = projectionStack[0] = identityMatrix;
    modelviewTop = projectionTop = 0;
    projectionMode = false;
    // The stacks were reset without ChangingTop, so the versions are moved by hand to make the
    // cached product and the programs' matrices out of date.
    ++matrixVersion;
    ++projectionVersion;
    started = true;
    return true;
}

void StopGlLayer() {
    // Must come first: it settles, which may still draw the batch and upload lists, and that needs
    // the programs and the stream buffer alive.
    LayerDeleteLists(1, listNameCount);
    // A list still open is not uploaded by Settle, so its vertices are freed here; freeing nullptr
    // is harmless.
    std::free(recording.vertices);
    recording = {};
    for (LayerProgram& p : programs) {
        if (p.program != 0)
            glDeleteProgram(p.program);
        p = LayerProgram{};
    }
    if (streamBuffer != 0)
        glDeleteBuffers(1, &streamBuffer);
    streamBuffer = 0;
    for (GLfloat& c : currentColour)
        c = 1.0f;
    texture2DOn = texGenSOn = texGenTOn = blendOn = depthTestOn = false;
    boundTexture = 0;
    blendSource = GL_ONE;
    blendDestination = GL_ZERO;
    lineWidth = 1.0f;
    listBase = 0;
    attribTop = 0;
    primitive.inside = false;
    batch.count = 0;
    ForgetContextState();
    started = false;
}

// The program for the current enables, with its matrices brought up to date.
static bool SphereMapped() {
    // AddToBatch uses this to decide whether to transform normals, so it must agree with the
    // choice in UseProgramForState.
    return texture2DOn && boundTexture != 0 && texGenSOn && texGenTOn;
}

// Picks the shader from the enables and the bound texture, then sends the matrices that are out of
// date. glUseProgram has to precede UpdateMatrices, whose uniforms go to the program in use.
static void UseProgramForState(bool eyeSpace) {
    ProgramKind kind = programColour;
    if (texture2DOn && boundTexture != 0)
        kind = texGenSOn && texGenTOn ? programSphere : programTexture;
    LayerProgram& p = programs[kind];
    if (usedProgram != p.program) {
        glUseProgram(p.program);
        usedProgram = p.program;
    }
    UpdateMatrices(p, eyeSpace);
}

static void SetAttributeArray(int attribute, bool on) {
    if (attributeArrayOn[attribute] == on)
        return;
    attributeArrayOn[attribute] = on;
    if (on)
        glEnableVertexAttribArray(attribute);
    else
        glDisableVertexAttribArray(attribute);
}

// The note is trusted over the context, so whoever deletes a buffer has to clear it, as EmptyList
// does.
static void BindArrayBuffer(GLuint buffer) {
    if (boundArrayBuffer != buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        boundArrayBuffer = buffer;
    }
}

// Points the attributes at buffer from byte offset 0; those not in attributes take the current
// values.
static void PointAttributes(GLuint buffer, unsigned attributes) {
    // glVertexAttribPointer remembers the buffer bound at the time of the call, so the bind comes
    // before it.
    BindArrayBuffer(buffer);
    // All buffers share one vertex layout, so the pointers need setting again just when the buffer
    // changes.
    if (pointedBuffer != buffer) {
        const GLsizei stride = sizeof(LayerVertex);
        glVertexAttribPointer(attributePosition, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(LayerVertex, position)));
        glVertexAttribPointer(attributeNormal, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(LayerVertex, normal)));
        glVertexAttribPointer(attributeTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(LayerVertex, texCoord)));
        glVertexAttribPointer(attributeColour, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(LayerVertex, colour)));
        pointedBuffer = buffer;
    }
    SetAttributeArray(attributePosition, true);
    SetAttributeArray(attributeNormal, (attributes & ownNormal) != 0);
    SetAttributeArray(attributeTexCoord, (attributes & ownTexCoord) != 0);
    SetAttributeArray(attributeColour, (attributes & ownColour) != 0);
    // With its array off, an attribute has one constant value for the whole draw. These are sent
    // on each draw, as the current values may have changed since the last one.
    if (!(attributes & ownNormal))
        glVertexAttrib3fv(attributeNormal, currentNormal);
    if (!(attributes & ownTexCoord))
        glVertexAttrib2fv(attributeTexCoord, currentTexCoord);
    if (!(attributes & ownColour))
        glVertexAttrib4fv(attributeColour, currentColour);
}

// Streamed vertices carry copies of all three values, taken in AddVertex, so nothing is left to
// the constants.
static const unsigned ownAll = ownNormal | ownTexCoord | ownColour;

static void DrawStream(const LayerVertex* vertices, int count, GLenum mode, bool eyeSpace) {
    if (!started || count == 0)
        return;
    UseProgramForState(eyeSpace);
    BindArrayBuffer(streamBuffer);
    // Giving the buffer a whole new store lets the driver keep the old one for draws still under
    // way, without waiting for them.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(LayerVertex)), vertices,
                 GL_STREAM_DRAW);
    PointAttributes(streamBuffer, ownAll);
    glDrawArrays(mode, 0, count);
}

// Draws the batch with the state as it is now, so it has to run before that state changes. The
// positions are in eye space, hence the true for eyeSpace.
static void FlushBatch() {
    const int count = batch.count;
    batch.count = 0;
    DrawStream(batch.vertices, count, GL_TRIANGLES, true);
}

// Moves vertices into eye space at the end of the batch; false when the model-view is projective
// (then they are drawn as they are).
static bool AddToBatch(const LayerVertex* vertices, int count) {
    const GLfloat* m = modelviewStack[modelviewTop].m;
    // These four are the matrix's bottom row. With (0, 0, 0, 1) the transformed w stays 1 and
    // three coordinates are enough; otherwise w would be lost.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        return false;
    // The count of one primitive is at most expandedCapacity, which equals batchCapacity, so it
    // fits after the flush.
    if (batch.count + count > batchCapacity)
        FlushBatch();
    GLfloat normalMatrix[9];
    // Only the sphere-map shader reads normals, so the others are spared the work. The answer
    // cannot change while triangles wait, because enables and texture bindings settle before they
    // change.
    const bool normals = SphereMapped();
    if (normals)
        NormalMatrixOf(modelviewStack[modelviewTop], normalMatrix);
    LayerVertex* out = batch.vertices + batch.count;
    for (int i = 0; i < count; ++i, ++out) {
        *out = vertices[i];
        const GLfloat* p = vertices[i].position;
        // The upper three rows of the model-view applied to the point: under a translation by (0,
        // 0, -5), (1, 2, 0) becomes (1, 2, -5).
        for (int row = 0; row < 3; ++row)
            out->position[row] =
                m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        if (normals) {
            const GLfloat* n = vertices[i].normal;
            for (int row = 0; row < 3; ++row)
                out->normal[row] = normalMatrix[row] * n[0] + normalMatrix[3 + row] * n[1] +
                                   normalMatrix[6 + row] * n[2];
        }
    }
    batch.count += count;
    return true;
}

static void UploadRecordedLists();

// Before anything but vertices and the model-view: the waiting triangles drawn, the lists
// recorded so far put into their buffer.
static void Settle() {
    if (batch.count > 0)
        FlushBatch();
    // While a list is open its vertices must stay in memory, as more may follow and its ops count
    // from the start of the same array; the upload waits until glEndList.
    if (recording.count > 0 && recording.name == 0)
        UploadRecordedLists();
}

// --- Immediate mode ------------------------------------------------------------------------------

void LayerBegin(GLenum mode) {
    primitive.inside = true;
    primitive.mode = mode;
    primitive.count = 0;
    // Starts empty so that the bits tell which values were set between this glBegin and its glEnd.
    primitive.attributes = 0;
}

static void FlushPrimitive();

static void AddVertex(GLfloat x, GLfloat y, GLfloat z) {
    // A vertex outside glBegin and glEnd is ignored.
    if (!primitive.inside)
        return;
    if (primitive.count == immediateCapacity) {
        // Whole triangles and quads go on in another batch; a line loop cannot be split.
        if (primitive.mode == GL_LINE_LOOP)
            return;
        // primitive.attributes is kept across this flush, so the later parts of a long primitive
        // still count the values set earlier inside it.
        FlushPrimitive();
        primitive.count = 0;
    }
    LayerVertex& v = primitive.vertices[primitive.count++];
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    // The values are copied now, so a later glColor or glNormal affects only the vertices after
    // it.
    std::memcpy(v.normal, currentNormal, sizeof v.normal);
    std::memcpy(v.texCoord, currentTexCoord, sizeof v.texCoord);
    std::memcpy(v.colour, currentColour, sizeof v.colour);
}

// The wide line a b as a quad: a line more horizontal than vertical widens up and down, another
// sideways, by half the width each way; it reaches from a to b.
static int WideLineQuad(const LayerVertex& a, const LayerVertex& b, GLfloat halfX, GLfloat halfY,
                        LayerVertex* out) {
    const GLfloat dx = b.position[0] - a.position[0], dy = b.position[1] - a.position[1];
    // A line at exactly 45 degrees counts as horizontal. From (0, 0) to (10, 0) with halfY 1, the
    // corners are (0, -1), (10, -1), (10, 1) and (0, 1).
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const GLfloat ox = xMajor ? 0.0f : halfX, oy = xMajor ? halfY : 0.0f;
    const LayerVertex* ends[4] = {&a, &b, &b, &a};
    const GLfloat sign[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    LayerVertex corner[4];
    for (int i = 0; i < 4; ++i) {
        // Copies the whole vertex, so colour, normal and texture coordinate come from the end the
        // corner belongs to.
        corner[i] = *ends[i];
        corner[i].position[0] += sign[i] * ox;
        corner[i].position[1] += sign[i] * oy;
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        out[i] = corner[order[i]];
    return 6;
}

// Turns the primitive into what ES 2 draws; returns the vertex count and sets *mode.
static int ExpandPrimitive(GLenum* mode) {
    const LayerVertex* in = primitive.vertices;
    const int n = primitive.count;
    int out = 0;
    *mode = primitive.mode;
    if (primitive.mode == GL_QUADS) {
        *mode = GL_TRIANGLES;
        // Corners left over at the end that do not make a full quad are dropped. The second quad,
        // at q = 4, becomes the triangles 4 5 7 and 5 6 7.
        for (int q = 0; q + 3 < n; q += 4) {
            // Cut along the diagonal from the second corner to the fourth, as Mesa cuts them.
            const int order[6] = {0, 1, 3, 1, 2, 3};
            for (int i = 0; i < 6; ++i)
                expanded[out++] = in[q + order[i]];
        }
        return out;
    }
    if (primitive.mode == GL_LINE_LOOP && lineWidth > 1.0f && n >= 2) {
        // Half the width in object units, through the projection's scale and the viewport.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        const Matrix& p = projectionStack[projectionTop];
        const Matrix& mv = modelviewStack[modelviewTop];
        // Pixels per object unit, from the diagonal terms of the two matrices, so it fits an
        // orthographic view without rotation. With a projection scale of 2 / 640, a model-view of
        // 1 and a viewport 640 wide it is 1, and a line of width 3 gets halfX = 1.5.
        const GLfloat scaleX = p.m[0] * mv.m[0] * static_cast<GLfloat>(viewport[2]) / 2.0f;
        const GLfloat scaleY = p.m[5] * mv.m[5] * static_cast<GLfloat>(viewport[3]) / 2.0f;
        // An axis scaled to nothing gets no width, which avoids dividing by zero.
        const GLfloat halfX = scaleX != 0.0f ? lineWidth / 2.0f / scaleX : 0.0f;
        const GLfloat halfY = scaleY != 0.0f ? lineWidth / 2.0f / scaleY : 0.0f;
        *mode = GL_TRIANGLES;
        // The remainder joins the last vertex back to the first and closes the loop. Six vertices
        // per edge is what expandedCapacity is sized for.
        for (int i = 0; i < n; ++i)
            out += WideLineQuad(in[i], in[(i + 1) % n], halfX, halfY, expanded + out);
        return out;
    }
    std::memcpy(expanded, in, sizeof(LayerVertex) * n);
    return n;
}

static void RecordVertices(const LayerVertex* vertices, int count, GLenum mode);

// An expanded primitive goes one of three ways: into the open list, into the batch if it is
// triangles under an affine model-view, or straight to the context.
static void FlushPrimitive() {
    GLenum mode;
    const int count = ExpandPrimitive(&mode);
    if (recording.name != 0) {
        RecordVertices(expanded, count, mode);
        return;
    }
    if (mode == GL_TRIANGLES && AddToBatch(expanded, count))
        return;
    // The triangles waiting were issued earlier and must be drawn first, or blending and depth
    // would see the wrong order.
    Settle();
    DrawStream(expanded, count, mode, false);
}

void LayerEnd() {
    if (!primitive.inside)
        return;
    FlushPrimitive();
    primitive.inside = false;
}

void LayerVertex2i(GLint x, GLint y) {
    AddVertex(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0.0f);
}

void LayerVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    AddVertex(x, y, z);
}

void LayerVertex3fv(const GLfloat* v) {
    AddVertex(v[0], v[1], v[2]);
}

void LayerVertex3dv(const GLdouble* v) {
    AddVertex(static_cast<GLfloat>(v[0]), static_cast<GLfloat>(v[1]), static_cast<GLfloat>(v[2]));
}

// Sets the bit for both the primitive and the list, since a value given between glNewList and
// glBegin belongs to the list too. Outside a list the recording bit does no harm: LayerNewList
// clears it.
void LayerNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    currentNormal[0] = x;
    currentNormal[1] = y;
    currentNormal[2] = z;
    primitive.attributes |= ownNormal;
    recording.attributes |= ownNormal;
}

void LayerNormal3fv(const GLfloat* v) {
    LayerNormal3f(v[0], v[1], v[2]);
}

void LayerNormal3d(GLdouble x, GLdouble y, GLdouble z) {
    LayerNormal3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void LayerTexCoord2f(GLfloat s, GLfloat t) {
    currentTexCoord[0] = s;
    currentTexCoord[1] = t;
    primitive.attributes |= ownTexCoord;
    recording.attributes |= ownTexCoord;
}

void LayerColor3f(GLfloat r, GLfloat g, GLfloat b) {
    currentColour[0] = r;
    currentColour[1] = g;
    currentColour[2] = b;
    // A colour given without alpha is opaque, as in GL.
    currentColour[3] = 1.0f;
    primitive.attributes |= ownColour;
    recording.attributes |= ownColour;
}

void LayerColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    LayerColor3f(r / 255.0f, g / 255.0f, b / 255.0f);
}

void LayerLineWidth(GLfloat width) {
    // A width of zero or less keeps the old one. The batch need not be drawn first: the width is
    // used when a primitive is expanded, so waiting triangles already have theirs.
    lineWidth = width > 0.0f ? width : lineWidth;
    // Lines one pixel wide are the context's own; wider ones are drawn as quads.
    glLineWidth(1.0f);
}

// --- Display lists -------------------------------------------------------------------------------

static bool IsListName(GLuint list) {
    return list >= 1 && list <= listNameCount;
}

// Finds the first run of range free names in a row, or returns 0 if there is none. With 1 and 2
// taken and a range of 3, the run is complete at name 5 and 5 - 3 + 1 = 3 is returned.
GLuint LayerGenLists(GLsizei range) {
    if (range <= 0)
        return 0;
    GLsizei run = 0;
    for (GLuint name = 1; name <= listNameCount; ++name) {
        run = lists[name].reserved ? 0 : run + 1;
        if (run == range) {
            const GLuint first = name - static_cast<GLuint>(range) + 1;
            for (GLuint taken = first; taken <= name; ++taken)
                lists[taken] = LayerList{true, false, 0, 0, 0, 0, {}};
            return first;
        }
    }
    return 0;
}

// Takes list's ops out of the pool, moving the later ones down.
static void DropListOps(LayerList& list) {
    if (list.opCount == 0)
        return;
    const int end = list.firstOp + list.opCount;
    // memmove, because the source and destination ranges can overlap.
    std::memmove(listOps + list.firstOp, listOps + end, sizeof(ListOp) * (listOpCount - end));
    listOpCount -= list.opCount;
    // Lists behind the gap move down by its length: after dropping ops 3 to 5, a list that began
    // at 6 begins at 3.
    for (LayerList& other : lists)
        if (other.opCount > 0 && other.firstOp >= end)
            other.firstOp -= list.opCount;
    list.opCount = 0;
}

// Forgets what list drew; its buffer goes with the last list that shares it.
static void EmptyList(LayerList& list) {
    const GLuint buffer = list.buffer;
    // Cleared before the search below, so that this list does not count as a user of its own
    // buffer.
    list.buffer = 0;
    list.awaitingBuffer = false;
    DropListOps(list);
    if (buffer == 0)
        return;
    for (const LayerList& other : lists)
        if (other.buffer == buffer)
            return;
    glDeleteBuffers(1, &buffer);
    // GL may hand a deleted buffer's name out again. Without clearing these notes, a new buffer of
    // that name would be taken as already bound and pointed at.
    if (boundArrayBuffer == buffer)
        boundArrayBuffer = 0;
    if (pointedBuffer == buffer)
        pointedBuffer = 0;
}

void LayerDeleteLists(GLuint list, GLsizei range) {
    // Draws waiting triangles and, when no list is open, gives finished lists their buffer, so
    // that EmptyList sees which lists really share one.
    Settle();
    for (GLsizei i = 0; i < range; ++i) {
        const GLuint name = list + static_cast<GLuint>(i);
        if (!IsListName(name))
            continue;
        EmptyList(lists[name]);
        lists[name].reserved = false;
    }
}

static void SaveCurrentValues(CurrentValues* values) {
    std::memcpy(values->colour, currentColour, sizeof values->colour);
    std::memcpy(values->normal, currentNormal, sizeof values->normal);
    std::memcpy(values->texCoord, currentTexCoord, sizeof values->texCoord);
}

// Puts back the current values in which (own* bits).
static void RestoreCurrentValues(const CurrentValues& values, unsigned which) {
    if (which & ownColour)
        std::memcpy(currentColour, values.colour, sizeof currentColour);
    if (which & ownNormal)
        std::memcpy(currentNormal, values.normal, sizeof currentNormal);
    if (which & ownTexCoord)
        std::memcpy(currentTexCoord, values.texCoord, sizeof currentTexCoord);
}

// The mode argument is ignored: a list is recorded without being drawn. A name out of range, or a
// call while another list is open, does nothing.
void LayerNewList(GLuint list, GLenum) {
    if (!IsListName(list) || recording.name != 0)
        return;
    // Not Settle, which would also upload the finished lists; leaving those in memory lets lists
    // recorded in a row share one buffer.
    FlushBatch();
    // Has to come before firstOp is set, because dropping the old ops shortens the pool and moves
    // its end.
    EmptyList(lists[list]);
    lists[list].reserved = true;
    // Its ops go at the end of the pool.
    lists[list].firstOp = listOpCount;
    recording.name = list;
    recording.attributes = 0;
    // The values set while recording overwrite the current ones, so they are kept here for
    // LayerEndList to put back.
    SaveCurrentValues(&recording.before);
}

static void RecordVertices(const LayerVertex* vertices, int count, GLenum mode) {
    if (count == 0)
        return;
    if (recording.count + count > recording.capacity) {
        int capacity = recording.capacity ? recording.capacity : 4096;
        // Doubling keeps the number of copies small: for 10000 vertices the capacity goes from
        // 4096 to 8192 to 16384.
        while (capacity < recording.count + count)
            capacity *= 2;
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // valid and still owned by recording.
        void* grown = std::realloc(recording.vertices, sizeof(LayerVertex) * capacity);
        if (!grown)
            return; // out of memory at load time: the list misses this part
        recording.vertices = static_cast<LayerVertex*>(grown);
        recording.capacity = capacity;
    }
    std::memcpy(recording.vertices + recording.count, vertices, sizeof(LayerVertex) * count);
    // Triangles right after triangles of the same attributes are one draw.
    ListOp* last =
        listOpCount > lists[recording.name].firstOp ? &listOps[listOpCount - 1] : nullptr;
    // A value set earlier in the list or inside this primitive is the list's own; one set later in
    // the list is not counted, so this draw takes it from the current values at call time.
    const unsigned attributes = recording.attributes | primitive.attributes;
    // The last op must belong to this list and end where the new vertices begin: 6 vertices at 0
    // followed by 12 at 6 become one draw of 18. A translation in between prevents it, and line
    // loops are left apart, since joining two would make them one outline.
    if (last && last->kind == opDraw && mode == GL_TRIANGLES && last->mode == GL_TRIANGLES &&
        last->attributes == attributes && last->first + last->count == recording.count) {
        last->count += count;
    } else if (listOpCount < listOpCapacity) {
        ListOp& op = listOps[listOpCount++];
        op.kind = opDraw;
        op.mode = mode;
        op.attributes = attributes;
        op.first = recording.count;
        op.count = count;
    }
    recording.count += count;
}

void LayerEndList() {
    if (recording.name == 0)
        return;
    LayerList& list = lists[recording.name];
    list.opCount = listOpCount - list.firstOp;
    list.awaitingBuffer = true;
    // Compiling changes no current value; calling the list leaves those it sets.
    list.leaves = recording.attributes;
    // Has to come before the restore below, which overwrites the values the list leaves.
    SaveCurrentValues(&list.last);
    RestoreCurrentValues(recording.before, ownNormal | ownTexCoord | ownColour);
    // From here on Settle may upload the vertices, which stay in memory until then.
    recording.name = 0;
}

static void UploadRecordedLists() {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    BindArrayBuffer(buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(recording.count * sizeof(LayerVertex)),
                 recording.vertices, GL_STATIC_DRAW);
    bool used = false;
    // One buffer serves every list finished since the last upload, and the ops' first indices
    // already count from its start.
    for (LayerList& list : lists) {
        if (list.awaitingBuffer) {
            list.buffer = buffer;
            list.awaitingBuffer = false;
            used = true;
        }
    }
    if (!used)
        glDeleteBuffers(1, &buffer);
    std::free(recording.vertices);
    // Resets the capacity together with the pointer, so the next recording allocates afresh.
    // Settle calls this with no list open, so no recording is lost.
    recording = {};
}

void LayerCallList(GLuint name) {
    // Lists are not called from lists being recorded.
    if (!IsListName(name) || !started || recording.name != 0)
        return;
    // Puts a just-recorded list into its buffer and draws earlier triangles ahead of it.
    Settle();
    LayerList& list = lists[name];
    const ListOp* op = listOps + list.firstOp;
    for (int i = 0; i < list.opCount; ++i, ++op) {
        if (op->kind == opTranslate) {
            // Not undone at the end of the list: the next list starts from where this one left the
            // matrix.
            Translate(op->xyz[0], op->xyz[1], op->xyz[2]);
            continue;
        }
        // Recorded vertices are in object space, so they need the full matrices. It is repeated
        // for each draw because a translation before it may have changed them; if nothing changed,
        // it costs a few comparisons.
        UseProgramForState(false);
        PointAttributes(list.buffer, op->attributes);
        glDrawArrays(op->mode, op->first, op->count);
    }
    RestoreCurrentValues(list.last, list.leaves);
}

// Handles names given as unsigned bytes and ignores other types. With a list base of 100, the byte
// 65 calls list 165; a sum outside the valid names is skipped by LayerCallList.
void LayerCallLists(GLsizei n, GLenum type, const void* names) {
    if (type != GL_UNSIGNED_BYTE)
        return;
    const GLubyte* codes = static_cast<const GLubyte*>(names);
    for (GLsizei i = 0; i < n; ++i)
        LayerCallList(listBase + codes[i]);
}

void LayerListBase(GLuint base) {
    listBase = base;
}

// --- State ---------------------------------------------------------------------------------------

void LayerPushAttrib(GLbitfield mask) {
    if (attribTop == attribDepth)
        return;
    AttribRecord& saved = attribStack[attribTop++];
    saved.mask = mask;
    saved.listBase = listBase;
    saved.blend = blendOn;
    saved.depthTest = depthTestOn;
    saved.texture2D = texture2DOn;
    saved.texGenS = texGenSOn;
    saved.texGenT = texGenTOn;
    std::memcpy(saved.colour, currentColour, sizeof saved.colour);
    std::memcpy(saved.normal, currentNormal, sizeof saved.normal);
    std::memcpy(saved.texCoord, currentTexCoord, sizeof saved.texCoord);
}

void LayerPopAttrib() {
    if (attribTop == 0)
        return;
    // Has to come before the flags below change, since the batch's shader is chosen from them when
    // it is drawn.
    Settle();
    const AttribRecord& saved = attribStack[--attribTop];
    if (saved.mask & GL_LIST_BIT)
        listBase = saved.listBase;
    if (saved.mask & GL_ENABLE_BIT) {
        (saved.blend ? LayerEnable : LayerDisable)(GL_BLEND);
        (saved.depthTest ? LayerEnable : LayerDisable)(GL_DEPTH_TEST);
        // Set directly, without LayerEnable: the context keeps no such state here, and the batch
        // has been settled above.
        texture2DOn = saved.texture2D;
        texGenSOn = saved.texGenS;
        texGenTOn = saved.texGenT;
    }
    if (saved.mask & GL_CURRENT_BIT) {
        std::memcpy(currentColour, saved.colour, sizeof currentColour);
        std::memcpy(currentNormal, saved.normal, sizeof currentNormal);
        std::memcpy(currentTexCoord, saved.texCoord, sizeof currentTexCoord);
    }
}

// The layer's own flag for cap, or nullptr for one only the context keeps.
static bool* CapabilityFlag(GLenum cap) {
    switch (cap) {
    case GL_TEXTURE_2D:
        return &texture2DOn;
    case GL_TEXTURE_GEN_S:
        return &texGenSOn;
    case GL_TEXTURE_GEN_T:
        return &texGenTOn;
    case GL_BLEND:
        return &blendOn;
    case GL_DEPTH_TEST:
        return &depthTestOn;
    default:
        return nullptr;
    }
}

static void SetCapability(GLenum cap, bool on) {
    bool* flag = CapabilityFlag(cap);
    // Repeating a state already set ends here, so it does not break up the batch. A capability
    // without a flag is passed on each time.
    if (flag && *flag == on)
        return;
    Settle();
    if (flag)
        *flag = on;
    if (cap == GL_TEXTURE_2D || cap == GL_TEXTURE_GEN_S || cap == GL_TEXTURE_GEN_T)
        return; // WebGL refuses these: the shaders stand for them
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void LayerEnable(GLenum cap) {
    SetCapability(cap, true);
}

void LayerDisable(GLenum cap) {
    SetCapability(cap, false);
}

// The parameters are ignored: the sphere-map shader is the one kind of generated coordinate the
// layer has.
void LayerTexGeni(GLenum, GLenum, GLint) {}

void LayerTexGenf(GLenum, GLenum, GLfloat) {}

void LayerHint(GLenum, GLenum) {}

void LayerBindTexture(GLenum target, GLuint texture) {
    if (texture == boundTexture)
        return;
    // The waiting triangles belong to the texture bound until now.
    Settle();
    boundTexture = texture;
    glBindTexture(target, texture);
}

void LayerGenTextures(GLsizei n, GLuint* textures) {
    glGenTextures(n, textures);
}

void LayerDeleteTextures(GLsizei n, const GLuint* textures) {
    // The batch may still need one of the textures about to go.
    Settle();
    for (GLsizei i = 0; i < n; ++i)
        if (textures[i] == boundTexture)
            boundTexture = 0; // GL binds the default texture in its place
    glDeleteTextures(n, textures);
}

void LayerTexParameteri(GLenum target, GLenum name, GLint param) {
    // Filtering and wrapping apply when a triangle is drawn, so those waiting must be drawn under
    // the old parameters.
    Settle();
    glTexParameteri(target, name, param);
}

void LayerBlendFunc(GLenum source, GLenum destination) {
    if (source == blendSource && destination == blendDestination)
        return;
    Settle();
    blendSource = source;
    blendDestination = destination;
    glBlendFunc(source, destination);
}

void LayerClear(GLbitfield mask) {
    // Triangles issued before the clear must be drawn before it, or they would appear on top of
    // the cleared picture.
    Settle();
    glClear(mask);
}

void LayerClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    // Needs no Settle, as the colour is used just by glClear, which settles itself.
    glClearColor(r, g, b, a);
}

void LayerViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Settle();
    glViewport(x, y, width, height);
}

void LayerFlush() {
    Settle();
    glFlush();
}

void LayerFinish() {
    Settle();
    glFinish();
}

GLenum LayerGetError() {
    // Draws what is waiting first, so that errors from those draws are included in the answer.
    Settle();
    return glGetError();
}

void LayerGetIntegerv(GLenum name, GLint* values) {
    glGetIntegerv(name, values);
}

void LayerReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels) {
    // The pixels must include the triangles still waiting.
    Settle();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // ES 2 guarantees GL_RGBA with unsigned bytes but not GL_BGRA, so RGBA is read whatever format
    // asks for and turned round below. The buffer needs 4 bytes per pixel, with no padding between
    // rows.
    glReadPixels(x, y, width, height, GL_RGBA, type, pixels);
    if (format == GL_BGRA && type == GL_UNSIGNED_BYTE) {
        GLubyte* p = static_cast<GLubyte*>(pixels);
        for (long i = 0, n = static_cast<long>(width) * height; i < n; ++i, p += 4) {
            // Swaps red and blue in place: (10, 20, 30, 255) becomes (30, 20, 10, 255).
            const GLubyte red = p[0];
            p[0] = p[2];
            p[2] = red;
        }
    }
}

// --- Textures ------------------------------------------------------------------------------------

// The power of two nearest to size, 1.5 times a power rounding up, as GLU scales a side that is
// not one.
static GLsizei NearestPowerOfTwo(GLsizei size) {
    GLsizei power = 1;
    while (power * 2 <= size)
        power *= 2;
    // For 100, power is 64; the distance down is 36 and up 28, so the result is 128. 96 lies
    // halfway and goes up to 128, 90 goes down to 64, and a size that is already a power of two
    // stays. The size must be at least 1.
    return size - power >= power * 2 - size ? power * 2 : power;
}

// Box-filters (or repeats) width x height RGBA pixels into toWidth x toHeight.
static void ScalePixels(const GLubyte* from, GLsizei width, GLsizei height, GLubyte* to,
                        GLsizei toWidth, GLsizei toHeight) {
    for (GLsizei y = 0; y < toHeight; ++y) {
        // The source rows y0 to y1 - 1 go into this row, at least one of them. Shrinking 6 rows to
        // 4 takes 0, 1-2, 3 and 4-5; enlarging 3 to 4 takes 0, 0, 1 and 2, so a row repeats.
        const GLsizei y0 = y * height / toHeight;
        const GLsizei y1 = (y + 1) * height / toHeight > y0 ? (y + 1) * height / toHeight : y0 + 1;
        for (GLsizei x = 0; x < toWidth; ++x) {
            const GLsizei x0 = x * width / toWidth;
            const GLsizei x1 = (x + 1) * width / toWidth > x0 ? (x + 1) * width / toWidth : x0 + 1;
            for (int c = 0; c < 4; ++c) {
                long sum = 0;
                for (GLsizei sy = y0; sy < y1; ++sy)
                    for (GLsizei sx = x0; sx < x1; ++sx)
                        sum += from[(static_cast<long>(sy) * width + sx) * 4 + c];
                const long n = static_cast<long>(y1 - y0) * (x1 - x0);
                // Adding half the divisor rounds to the nearest value: a sum of 7 over 4 pixels
                // gives (7 + 2) / 4 = 2 instead of 1.
                to[(static_cast<long>(y) * toWidth + x) * 4 + c] =
                    static_cast<GLubyte>((sum + n / 2) / n);
            }
        }
    }
}

GLint LayerGluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height,
                             GLenum format, GLenum type, const void* pixels) {
    if (width < 1 || height < 1)
        return GLU_INVALID_VALUE;
    // The pixels are taken as four bytes each throughout, so other layouts are refused.
    if (format != GL_RGBA || type != GL_UNSIGNED_BYTE || target != GL_TEXTURE_2D)
        return GLU_INVALID_ENUM;
    // The upload replaces the bound texture's picture, which waiting triangles may still need.
    Settle();
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // ES 2 and WebGL 1 make mipmaps only for textures whose sides are powers of two.
    GLsizei toWidth = NearestPowerOfTwo(width), toHeight = NearestPowerOfTwo(height);
    // Both sides are halved together, which keeps the proportions until one reaches 1: 4096 x 1024
    // under a limit of 2048 becomes 2048 x 512.
    while (largest > 0 && (toWidth > largest || toHeight > largest)) {
        toWidth = toWidth > 1 ? toWidth / 2 : 1;
        toHeight = toHeight > 1 ? toHeight / 2 : 1;
    }
    // Three components ask for a texture without alpha. It is stored as RGBA all the same, so the
    // alpha is set to 255 below.
    const bool opaque = components == 3 || components == GL_RGB;
    const GLubyte* level0 = static_cast<const GLubyte*>(pixels);
    GLubyte* copy = nullptr;
    // The caller's pixels are const, so scaling or setting alpha works on a copy; otherwise they
    // are uploaded directly.
    if (toWidth != width || toHeight != height || opaque) {
        copy = static_cast<GLubyte*>(std::malloc(static_cast<size_t>(toWidth) * toHeight * 4));
        if (!copy)
            return GLU_OUT_OF_MEMORY;
        if (toWidth != width || toHeight != height)
            ScalePixels(level0, width, height, copy, toWidth, toHeight);
        else
            std::memcpy(copy, level0, static_cast<size_t>(width) * height * 4);
        if (opaque)
            for (long i = 0, n = static_cast<long>(toWidth) * toHeight; i < n; ++i)
                copy[i * 4 + 3] = 255;
        level0 = copy;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, toWidth, toHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 level0);
    // glTexImage2D has taken its own copy by the time it returns. Without a copy this frees
    // nullptr, which does nothing.
    std::free(copy);
    const GLenum failure = glGetError();
    if (failure != GL_NO_ERROR)
        return static_cast<GLint>(failure);
    glGenerateMipmap(GL_TEXTURE_2D);
    return 0;
}

// GL and GLU number their errors differently, so both codes of a kind lead to one text. The result
// is a string literal and must not be freed; an unfamiliar code also gets a text, not nullptr.
const GLubyte* LayerGluErrorString(GLenum error) {
    const char* text = nullptr;
    switch (error) {
    case GL_NO_ERROR:
        text = "no error";
        break;
    case GL_INVALID_ENUM:
    case GLU_INVALID_ENUM:
        text = "invalid enumerant";
        break;
    case GL_INVALID_VALUE:
    case GLU_INVALID_VALUE:
        text = "invalid value";
        break;
    case GL_INVALID_OPERATION:
        text = "invalid operation";
        break;
    case GL_OUT_OF_MEMORY:
    case GLU_OUT_OF_MEMORY:
        text = "out of memory";
        break;
    default:
        text = "unknown error";
        break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}
