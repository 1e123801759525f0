// A real 800 x 600 window with a current GL context for rendering tests (needs DISPLAY).
#pragma once
#include <cstdint>

// Opens the window (once per process) with the projection the demo uses; false without X.
bool OpenTestWindow();
// Reads the RGB of pixel (x, y), origin at the bottom left, from the back buffer.
void ReadTestPixel(int x, int y, uint8_t rgb[3]);
// Makes a 2 x 2 texture of one colour, left bound.
unsigned MakeTestTexture(uint8_t red, uint8_t green, uint8_t blue);
// Reads the whole 800 x 600 back buffer as RGB rows, bottom row first.
void ReadTestFrame(uint8_t* rgb);
// Clears to black and places the frame's camera, in the state every frame starts from.
void StartTestFrame();
