// Controls of the offscreen window system (EGL on Mesa's surfaceless platform), which renders
// into a buffer of its own with no display at all.
#pragma once

// Receives every message box as its text and caption; the box then answers its default.
typedef void (*EglSysBoxHandler)(const char* text, const char* caption);

// Sends message boxes to handler instead of the default "caption: text" line on stderr.
void EglSysSetBoxHandler(EglSysBoxHandler handler);
// The largest surface the renderer offers; starts EGL when SysRegisterWindowClass has not, and
// the registration then finds it running. False, with the reason in EglSysFailure, without it.
bool EglSysLargestSurface(int* width, int* height);
// Why the last step failed (no EGL, no surfaceless platform, no config...), for one stderr line.
const char* EglSysFailure();
