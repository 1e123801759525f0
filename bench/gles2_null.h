// Counts of what the GL layer asked of the drawing-free OpenGL ES 2 in bench/gles2_null.cpp.
#pragma once

struct GlesNullCounts {
    long calls;         // every call that would cross into WebGL in the frame path
    long draws;         // glDrawArrays
    long vertices;      // drawn by them
    long uploads;       // glBufferData
    long uploadedBytes; // by them
    long uniforms;      // matrix uploads
};
extern GlesNullCounts glesNullCounts;
