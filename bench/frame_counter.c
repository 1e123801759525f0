// Preloaded into the demo by minimised_cpu.sh: counts the scene's frames, each of which starts
// with one glClear of colour and depth, and keeps the count in the file FRAME_COUNT_FILE.
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void (*realClear)(GLbitfield);
static unsigned long frames;
static int countFile = -1;

void glClear(GLbitfield mask) {
    if (!realClear) {
        realClear = (void (*)(GLbitfield))dlsym(RTLD_NEXT, "glClear");
        const char* path = getenv("FRAME_COUNT_FILE");
        if (path)
            countFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    realClear(mask);
    if (mask == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT) && countFile >= 0) {
        char text[24];
        const int length = snprintf(text, sizeof text, "%20lu\n", ++frames);
        if (pwrite(countFile, text, (size_t)length, 0) < 0)
            return;
    }
}
