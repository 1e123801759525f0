// The two-layer logo trembling in the lower left corner.
#pragma once

// Multiplies the mask (slot 8) into the scene, adds the colour picture (slot 7) on top, and
// draws new offsets every third call; leaves depth testing off.
void DrawLogoOverlay();
