// Sphere-mapped environment pictures: what a mirror ball shows, seen from the viewer.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints polished ice for the solid letters: bright cold fronts with a horizon line, dark walls
// with a thin rim of light.
void PaintChromeEnvironment(Canvas& canvas);
// Paints a dark world with gold and ice streaks for the additive snowflake.
void PaintSnowflakeEnvironment(Canvas& canvas);
