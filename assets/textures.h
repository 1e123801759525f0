// The eight texture slots and the loading sequence that fills them.
#pragma once
#include <GL/gl.h>

// Texture names by slot number 1..8 (index 0 unused); 0 while a slot is unloaded.
extern GLuint textureSlot[9];

// Loads data/1.jpg .. data/8.jpg into slots 1..8, one message box per failure.
void LoadAllTextures();
// Draws and presents one frame of the loading screen at progress 0..1.
void DrawLoadingBar(float progress);
// Prepares everything the scene needs, drawing the bar as it goes; always true.
bool InitDemo();
