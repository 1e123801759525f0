// Sphere-mapped environment pictures: what a mirror ball shows, seen from the viewer.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints polished ice for the solid letters: fronts ice-blue or gold as the wave lifts or lowers
// them, with a thin glint line between, and mid-blue walls.
void PaintChromeEnvironment(Canvas& canvas);
// Paints the additive snowflake's world: a broad ice-blue middle with a gold horizon band and a
// brighter ring that draw gold and ice filigree over its facets, fading to a dim rim.
void PaintSnowflakeEnvironment(Canvas& canvas);
