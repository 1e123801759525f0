// The drawing API of the demo: OpenGL 1.1 and GLU. The ordinary build takes the system's GL and
// GLU; a build that defines FROSTLUME_GL_LAYER draws the same calls through the layer over
// OpenGL ES 2 / WebGL (platform/gl_layer.h), each glX / gluX below becoming LayerX / LayerGluX.
#pragma once

#ifndef FROSTLUME_GL_LAYER

// The capture's read-back also takes the pixel-pack buffer calls of OpenGL 2.1 from here
// (glBindBuffer, glMapBuffer, ...), which only the ordinary build has.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#else

#ifndef __EMSCRIPTEN__
// The font's tessellation needs no context: natively it stays GLU's. The browser loads the
// letters already extruded.
#include <GL/glu.h>
#endif
#include "platform/gl_layer.h"

#define glBegin LayerBegin
#define glEnd LayerEnd
#define glVertex2i LayerVertex2i
#define glVertex3f LayerVertex3f
#define glVertex3fv LayerVertex3fv
#define glVertex3dv LayerVertex3dv
#define glNormal3f LayerNormal3f
#define glNormal3fv LayerNormal3fv
#define glNormal3d LayerNormal3d
#define glTexCoord2f LayerTexCoord2f
#define glColor3f LayerColor3f
#define glColor3ub LayerColor3ub
#define glLineWidth LayerLineWidth
#define glGenLists LayerGenLists
#define glDeleteLists LayerDeleteLists
#define glNewList LayerNewList
#define glEndList LayerEndList
#define glCallList LayerCallList
#define glCallLists LayerCallLists
#define glListBase LayerListBase
#define glMatrixMode LayerMatrixMode
#define glLoadIdentity LayerLoadIdentity
#define glPushMatrix LayerPushMatrix
#define glPopMatrix LayerPopMatrix
#define glTranslatef LayerTranslatef
#define glTranslated LayerTranslated
#define glRotatef LayerRotatef
#define glPushAttrib LayerPushAttrib
#define glPopAttrib LayerPopAttrib
#define glEnable LayerEnable
#define glDisable LayerDisable
#define glTexGeni LayerTexGeni
#define glTexGenf LayerTexGenf
#define glHint LayerHint
#define glBindTexture LayerBindTexture
#define glGenTextures LayerGenTextures
#define glDeleteTextures LayerDeleteTextures
#define glTexParameteri LayerTexParameteri
#define glBlendFunc LayerBlendFunc
#define glClear LayerClear
#define glClearColor LayerClearColor
#define glViewport LayerViewport
#define glFlush LayerFlush
#define glFinish LayerFinish
#define glGetError LayerGetError
#define glGetIntegerv LayerGetIntegerv
#define glReadPixels LayerReadPixels
#define gluPerspective LayerGluPerspective
#define gluOrtho2D LayerGluOrtho2D
#define gluLookAt LayerGluLookAt
#define gluBuild2DMipmaps LayerGluBuild2DMipmaps
#define gluErrorString LayerGluErrorString

#endif
