// The backdrop: a winter night with aurora, stars, mountains, snowy hills and pines.
#pragma once
#include "tools/picturegen/canvas.h"

// Paints the backdrop, pre-squashed so it looks right when stretched onto the 4:3 quad.
void PaintBackdrop(Canvas& canvas);
