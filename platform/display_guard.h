// The display guardian: a small process of the demo's own, forked before a display-mode switch,
// that puts the desktop's mode back when the demo ends without doing so itself (a signal,
// kill -9, a crash). It notes the mode on an X connection of its own and watches a pipe whose
// other end only the demo holds: end of file, or a new parent, means the demo is gone.
#pragma once

// Forks the guardian and waits (a bounded time) until it has noted the current mode; false,
// with the reason on stderr, when no guardian could start (the switch may still go ahead).
bool StartDisplayGuard();
// Tells the guardian the demo has put the mode back itself; it ends without touching the display.
void ReleaseDisplayGuard();
