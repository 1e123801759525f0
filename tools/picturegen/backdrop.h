// The backdrop: a winter night with aurora, stars, the moon, snowy mountains, woods on the far
// shore and a dark lake across the lower part, where the letters run.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints the backdrop, pre-squashed so it looks right when stretched onto the 4:3 quad.
void PaintBackdrop(Canvas& canvas);
