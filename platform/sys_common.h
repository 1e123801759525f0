// What every window system does alike, said once: the answers of a box nobody could see, and
// what showing the window tells its procedure.
#pragma once
#include "platform/sys.h"

// Whether a box of this style asks Yes or No (else it has OK alone).
bool SysBoxAsksYesNo(int style);
// The answer of the box's Return key (Yes, or OK), which a box nobody sees takes.
SysAnswer SysBoxDefaultAnswer(int style);
// The answer of the box's Escape key (No, or OK), which a box closed without an answer takes too.
SysAnswer SysBoxEscapeAnswer(int style);
// For a box that could not be shown: writes "caption: text" as a line of its own where the host
// shows its output (stderr; the browser's console) and returns the box's default answer.
SysAnswer SysTellUnshownBox(const char* text, const char* caption, int style);
// A size message's extra for a client area of width x height: width | height << 16.
int32_t SysPackSize(int width, int height);
// Tells proc, where there is one, what a window being shown tells it: its client size of
// width x height, then its activation, not minimised.
void SysTellShown(SysWindowProc proc, int width, int height);
