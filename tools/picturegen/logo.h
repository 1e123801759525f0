// The logo: a medallion with the snowflake emblem and the word "Frostlume" as a colour picture on
// black, and its matching mask.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints the logo colour picture and the mask (black under the logo, white elsewhere); false,
// with a message on stderr, when no bold font can be found or loaded.
bool PaintLogo(Canvas& colour, Canvas& mask);
