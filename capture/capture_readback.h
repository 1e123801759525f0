// Reading drawn frames back from the GL through a small ring of pixel-pack buffers, so that
// copying frame k out overlaps drawing frame k + 1 and later ones.
#pragma once
#include <cstdint>

// Makes the ring for frames of width x height holding a picture of pictureWidth x pictureHeight
// (the drawn surface) centred between black bars; false when the GL has no pixel-pack buffers.
bool StartFrameReadBack(int width, int height, int pictureWidth, int pictureHeight);
// Starts reading the picture just drawn into the next frame. Once the ring is full it returns the
// oldest frame in flight (BGRA, bottom row first), valid until the next call; nullptr before that.
const uint8_t* ReadBackFrame();
// After the last frame: returns the frames still in flight one per call, oldest first, then
// nullptr.
const uint8_t* DrainFrameReadBack();
// Frees the ring; harmless when there is none.
void StopFrameReadBack();
