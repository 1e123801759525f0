// The three flake sprites: light on pure black, fading to black well inside the edges.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints a glowing six-armed dendrite crystal.
void PaintCrystalFlake(Canvas& canvas);
// Paints a sparkly star: a bright core with long thin rays.
void PaintStarFlake(Canvas& canvas);
// Paints a soft round stellar plate with broad stubby arms.
void PaintPlateFlake(Canvas& canvas);
