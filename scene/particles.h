// The field of 512 falling, turning flakes.
#pragma once

// Lays the field out from the random source's current state and runs one update.
void InitParticles();
// Lets every flake fall one step (wrapping at the bottom) and sway with the demo clock.
void UpdateParticles();
// Draws every flake additively at its angle.
void DrawParticles();
// Turns every flake on by one degree, as each frame does after drawing them.
void TurnParticles();
