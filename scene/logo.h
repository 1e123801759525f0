// The two-layer logo trembling in the lower left corner.
#pragma once

// Moves the logo on by one frame: two new offsets from the random source every third call.
void StepLogoOverlay();
// Multiplies the mask (slot 8) into the scene at the current offsets and adds the colour picture
// (slot 7) on top; leaves depth testing off.
void DrawLogoOverlay();
