// The GL 1.1 and GLU calls the demo makes, drawn over OpenGL ES 2 / WebGL 1: immediate mode
// (quads as triangles, wide lines as quads), display lists recorded at load time into static
// vertex buffers, the matrix stacks, sphere-map texture-coordinate generation and texture
// modulation in a shader. Sources built with FROSTLUME_GL_LAYER reach it through platform/gl1.h,
// which maps each glX / gluX onto LayerX / LayerGluX below.
#pragma once
#include <GLES2/gl2.h>

typedef double GLdouble;

// The GL 1.1 names the demo uses that OpenGL ES 2 lacks, with GL's own values.
#ifndef GL_QUADS
#define GL_QUADS 0x0007
#endif
#ifndef GL_COMPILE
#define GL_COMPILE 0x1300
#endif
#ifndef GL_MODELVIEW
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#endif
#ifndef GL_S
#define GL_S 0x2000
#define GL_T 0x2001
#endif
#ifndef GL_TEXTURE_GEN_S
#define GL_TEXTURE_GEN_S 0x0C60
#define GL_TEXTURE_GEN_T 0x0C61
#endif
#ifndef GL_TEXTURE_GEN_MODE
#define GL_TEXTURE_GEN_MODE 0x2500
#endif
#ifndef GL_SPHERE_MAP
#define GL_SPHERE_MAP 0x2402
#endif
#ifndef GL_PERSPECTIVE_CORRECTION_HINT
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#endif
#ifndef GL_CURRENT_BIT
#define GL_CURRENT_BIT 0x00000001
#endif
#ifndef GL_ENABLE_BIT
#define GL_ENABLE_BIT 0x00002000
#endif
#ifndef GL_LIST_BIT
#define GL_LIST_BIT 0x00020000
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GLU_INVALID_ENUM
#define GLU_INVALID_ENUM 100900
#define GLU_INVALID_VALUE 100901
#define GLU_OUT_OF_MEMORY 100902
#endif

// Compiles the layer's shaders and makes its buffers; the ES 2 / WebGL context must be current.
// Returns false, with the reason on the report channel, when that cannot be done.
bool StartGlLayer();
// Deletes every list, shader and buffer the layer made; the context must still be current.
void StopGlLayer();

// Immediate mode: GL_TRIANGLES, GL_QUADS (as two triangles each) and GL_LINE_LOOP (wider than one
// pixel as a quad per side). Triangles and quads may come in any number; a line loop has at most
// 4092 corners. The triangles of successive glEnds are held and drawn together, moved into eye
// space, until the state changes or glFlush.
void LayerBegin(GLenum mode);
void LayerEnd();
void LayerVertex2i(GLint x, GLint y);
void LayerVertex3f(GLfloat x, GLfloat y, GLfloat z);
void LayerVertex3fv(const GLfloat* v);
void LayerVertex3dv(const GLdouble* v);
void LayerNormal3f(GLfloat x, GLfloat y, GLfloat z);
void LayerNormal3fv(const GLfloat* v);
void LayerNormal3d(GLdouble x, GLdouble y, GLdouble z);
void LayerTexCoord2f(GLfloat s, GLfloat t);
void LayerColor3f(GLfloat r, GLfloat g, GLfloat b);
void LayerColor3ub(GLubyte r, GLubyte g, GLubyte b);
void LayerLineWidth(GLfloat width);

// Display lists (GL_COMPILE only): what is drawn between glNewList and glEndList goes into one
// static vertex buffer with the colour, normal and texture coordinate set inside it (the others
// current at the call, as in GL), and glTranslate inside a list is replayed with it; other calls
// take effect at once, and a list being recorded calls no other. At most 1024 list names.
GLuint LayerGenLists(GLsizei range);
void LayerDeleteLists(GLuint list, GLsizei range);
void LayerNewList(GLuint list, GLenum mode);
void LayerEndList();
void LayerCallList(GLuint list);
// Lists base + names[i] for GL_UNSIGNED_BYTE names.
void LayerCallLists(GLsizei n, GLenum type, const void* lists);
void LayerListBase(GLuint base);

// The modelview (32 deep) and projection (8 deep) stacks.
void LayerMatrixMode(GLenum mode);
void LayerLoadIdentity();
void LayerPushMatrix();
void LayerPopMatrix();
void LayerTranslatef(GLfloat x, GLfloat y, GLfloat z);
void LayerTranslated(GLdouble x, GLdouble y, GLdouble z);
void LayerRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);

// GL_LIST_BIT, GL_ENABLE_BIT (blend, depth test, texturing, texture-coordinate generation) and
// GL_CURRENT_BIT (colour, normal, texture coordinate), 8 deep.
void LayerPushAttrib(GLbitfield mask);
void LayerPopAttrib();

// GL_TEXTURE_2D and GL_TEXTURE_GEN_S/T are the layer's own state; the rest goes to the context.
void LayerEnable(GLenum cap);
void LayerDisable(GLenum cap);
// GL_TEXTURE_GEN_MODE GL_SPHERE_MAP for GL_S and GL_T (the only mode there is here).
void LayerTexGeni(GLenum coord, GLenum name, GLint param);
void LayerTexGenf(GLenum coord, GLenum name, GLfloat param);
void LayerHint(GLenum target, GLenum mode);

void LayerBindTexture(GLenum target, GLuint texture);
void LayerGenTextures(GLsizei n, GLuint* textures);
void LayerDeleteTextures(GLsizei n, const GLuint* textures);
void LayerTexParameteri(GLenum target, GLenum name, GLint param);
void LayerBlendFunc(GLenum source, GLenum destination);
void LayerClear(GLbitfield mask);
void LayerClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void LayerViewport(GLint x, GLint y, GLsizei width, GLsizei height);
// Also hands over the triangles the layer still holds (those of the last glEnds go as one draw
// at the next state change): a host calls glFlush before it presents a frame.
void LayerFlush();
// glFlush, then waits until everything sent has been carried out.
void LayerFinish();
GLenum LayerGetError();
void LayerGetIntegerv(GLenum name, GLint* values);
// GL_RGBA or GL_BGRA, GL_UNSIGNED_BYTE.
void LayerReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels);

void LayerGluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void LayerGluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
void LayerGluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                    GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);
// Level 0 of GL_TEXTURE_2D from GL_RGBA / GL_UNSIGNED_BYTE pixels (components 3: opaque), and its
// mipmaps; 0 or a GLU or GL error. A side that is not a power of two is scaled to the nearest one
// (1.5 times a power rounds up), as GLU does, but by box filtering: GLU's filter differs a little.
GLint LayerGluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height,
                             GLenum format, GLenum type, const void* pixels);
const GLubyte* LayerGluErrorString(GLenum error);
