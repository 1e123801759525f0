// The three flake sprites: soft blue-white light on pure black, fading to black well inside the
// edges, every detail several texels broad and the brightest texel just under white.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints a glowing six-armed dendrite crystal with broad arms and side branches.
void PaintCrystalFlake(Canvas& canvas);
// Paints a star: a soft core with long rays.
void PaintStarFlake(Canvas& canvas);
// Paints a soft round stellar plate with broad stubby arms.
void PaintPlateFlake(Canvas& canvas);
