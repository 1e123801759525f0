// Sphere-mapped environment pictures: what a mirror ball shows, seen from the viewer.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints a bright chrome/ice world for the solid letters: icy sky, sharp horizon, steel ground.
void PaintChromeEnvironment(Canvas& canvas);
// Paints a dark world with gold and ice streaks for the additive snowflake.
void PaintSnowflakeEnvironment(Canvas& canvas);
