// An OpenGL ES 2 that draws nothing, for timing the GL layer's own work: every call the layer
// makes, counted, answering as a working context would (shaders compile, names are handed out).
#include "bench/gles2_null.h"

#include <GLES2/gl2.h>

// Defines the GL entry points themselves, so a program linked with them runs without a driver or a
// context. Each function does at most three things: add to the shared counters, hand out a name,
// or give a fixed answer. No GL state is kept, so bindings, enables and deletions have no effect
// on later calls. The counters only grow here; a caller that wants figures for one stretch must
// reset them or subtract. Nothing is locked, so calls belong on one thread.
GlesNullCounts glesNullCounts;

// Shared by shaders, programs, buffers and textures. It starts at 1 because GL reserves 0 for "no
// object" and for a failed create.
static GLuint nextName = 1;

void glAttachShader(GLuint, GLuint) {}
void glBindAttribLocation(GLuint, GLuint, const GLchar*) {}
void glBindBuffer(GLenum, GLuint) {
    ++glesNullCounts.calls;
}
void glBindTexture(GLenum, GLuint) {
    ++glesNullCounts.calls;
}
void glBlendFunc(GLenum, GLenum) {
    ++glesNullCounts.calls;
}
// Counts the requested size even when the data pointer is null, since the pointer is not looked
// at.
void glBufferData(GLenum, GLsizeiptr size, const void*, GLenum) {
    ++glesNullCounts.calls;
    ++glesNullCounts.uploads;
    glesNullCounts.uploadedBytes += size;
}
void glClear(GLbitfield) {
    ++glesNullCounts.calls;
}
void glClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {
    ++glesNullCounts.calls;
}
void glCompileShader(GLuint) {}
GLuint glCreateProgram() {
    return nextName++;
}
GLuint glCreateShader(GLenum) {
    return nextName++;
}
// Deleted names are not handed out again.
void glDeleteBuffers(GLsizei, const GLuint*) {}
void glDeleteProgram(GLuint) {}
void glDeleteShader(GLuint) {}
void glDeleteTextures(GLsizei, const GLuint*) {}
void glDisable(GLenum) {
    ++glesNullCounts.calls;
}
void glDisableVertexAttribArray(GLuint) {
    ++glesNullCounts.calls;
}
// Draws of 6 and 4 vertices leave draws 2 and vertices 10 higher.
void glDrawArrays(GLenum, GLint, GLsizei count) {
    ++glesNullCounts.calls;
    ++glesNullCounts.draws;
    glesNullCounts.vertices += count;
}
void glEnable(GLenum) {
    ++glesNullCounts.calls;
}
void glEnableVertexAttribArray(GLuint) {
    ++glesNullCounts.calls;
}
void glFlush() {}
// With nextName at 5, n = 3 gives 5, 6 and 7 and leaves 8 for the next object of any kind.
void glGenBuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i)
        names[i] = nextName++;
}
void glGenTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i)
        names[i] = nextName++;
}
void glGenerateMipmap(GLenum) {}
GLenum glGetError() {
    return GL_NO_ERROR;
}
void glGetIntegerv(GLenum name, GLint* values) {
    if (name == GL_MAX_TEXTURE_SIZE)
        values[0] = 8192;
    else if (name == GL_VIEWPORT) {
        values[0] = values[1] = 0;
        values[2] = 800;
        // Other queries get a single 0, so further elements of a multi-value answer stay
        // unwritten.
        values[3] = 600;
    } else
        values[0] = 0;
}
// The length pointer is not written, and the log needs room for one character.
void glGetProgramInfoLog(GLuint, GLsizei, GLsizei*, GLchar* log) {
    log[0] = '\0';
}
void glGetProgramiv(GLuint, GLenum, GLint* value) {
    *value = GL_TRUE;
}
void glGetShaderInfoLog(GLuint, GLsizei, GLsizei*, GLchar* log) {
    log[0] = '\0';
}
void glGetShaderiv(GLuint, GLenum, GLint* value) {
    *value = GL_TRUE;
}
// 0 is a valid location, where -1 would mean no such uniform; sharing it is harmless because the
// setters ignore it.
GLint glGetUniformLocation(GLuint, const GLchar*) {
    return 0;
}
void glLineWidth(GLfloat) {
    ++glesNullCounts.calls;
}
void glLinkProgram(GLuint) {}
void glPixelStorei(GLenum, GLint) {}
// The caller's buffer keeps its old contents.
void glReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) {}
void glShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
void glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void glTexParameteri(GLenum, GLenum, GLint) {}
void glUniform1i(GLint, GLint) {}
void glUniformMatrix3fv(GLint, GLsizei, GLboolean, const GLfloat*) {
    ++glesNullCounts.calls;
    ++glesNullCounts.uniforms;
}
void glUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*) {
    ++glesNullCounts.calls;
    ++glesNullCounts.uniforms;
}
void glUseProgram(GLuint) {
    ++glesNullCounts.calls;
}
void glVertexAttrib2fv(GLuint, const GLfloat*) {
    ++glesNullCounts.calls;
}
void glVertexAttrib3fv(GLuint, const GLfloat*) {
    ++glesNullCounts.calls;
}
void glVertexAttrib4fv(GLuint, const GLfloat*) {
    ++glesNullCounts.calls;
}
void glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {
    ++glesNullCounts.calls;
}
void glViewport(GLint, GLint, GLsizei, GLsizei) {
    ++glesNullCounts.calls;
}
