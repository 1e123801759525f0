#include "capture/capture_readback.h"

#include "platform/gl1.h"

#include <cstdlib>

static const int ringSize = 3;

static GLuint ring[ringSize];
static int frameWidth, frameHeight;
static int pictureWidth, pictureHeight;
static size_t pictureOffset; // bytes from a frame's start to the picture's first pixel
static int oldest, inFlight; // ring index of the oldest frame in flight, and how many there are
static int mappedSlot = -1;

bool StartFrameReadBack(int width, int height, int drawnWidth, int drawnHeight) {
    frameWidth = width;
    frameHeight = height;
    pictureWidth = drawnWidth;
    pictureHeight = drawnHeight;
    pictureOffset = (static_cast<size_t>(height - drawnHeight) / 2 * width +
                     static_cast<size_t>(width - drawnWidth) / 2) *
                    4;
    // The bars are the buffers' first contents, black, and no read ever touches them.
    const size_t frameBytes = static_cast<size_t>(width) * height * 4;
    uint8_t* black = static_cast<uint8_t*>(calloc(frameBytes, 1));
    if (!black)
        return false;
    oldest = inFlight = 0;
    mappedSlot = -1;
    glGenBuffers(ringSize, ring);
    for (GLuint buffer : ring) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(frameBytes), black,
                     GL_STREAM_READ);
    }
    free(black);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

static void Unmap() {
    if (mappedSlot < 0)
        return;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ring[mappedSlot]);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    mappedSlot = -1;
}

// Maps the oldest frame in flight and takes it out of the ring.
static const uint8_t* MapOldest() {
    mappedSlot = oldest;
    oldest = (oldest + 1) % ringSize;
    --inFlight;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ring[mappedSlot]);
    const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return static_cast<const uint8_t*>(pixels);
}

const uint8_t* ReadBackFrame() {
    Unmap();
    const int slot = (oldest + inFlight) % ringSize;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ring[slot]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, frameWidth);
    glReadBuffer(GL_BACK);
    // BGRA is the renderer's own layout: the read is a plain copy, each row into its place
    // between the bars.
    glReadPixels(0, 0, pictureWidth, pictureHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                 reinterpret_cast<void*>(pictureOffset));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ++inFlight;
    return inFlight == ringSize ? MapOldest() : nullptr;
}

const uint8_t* DrainFrameReadBack() {
    Unmap();
    return inFlight > 0 ? MapOldest() : nullptr;
}

void StopFrameReadBack() {
    if (ring[0] == 0)
        return;
    Unmap();
    glDeleteBuffers(ringSize, ring);
    for (GLuint& buffer : ring)
        buffer = 0;
    inFlight = 0;
}
