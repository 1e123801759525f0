#include "tools/picturegen/logo.h"
bool PaintLogo(Canvas&, Canvas&) { return true; }
