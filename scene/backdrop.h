// The backdrop picture behind everything else.
#pragma once

// Draws the backdrop picture (slot 1) over the whole view, with blending off, then on again.
void DrawBackdrop();
