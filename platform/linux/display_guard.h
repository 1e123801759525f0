// The display mode shared by every fullscreen demo on one display, and the display guardian: a
// small process of the demo's own, forked before the switch, that lets go of the demo's hold
// when the demo cannot (a signal, kill -9, a crash). The first demo to switch notes the desktop's
// own mode on the display itself; each demo that runs in the switched mode holds it, and the
// last one to let go, however it ends, puts the desktop's mode back.
#pragma once

enum DisplaySwitch {
    displaySwitched,    // the display shows width x height and this demo holds that mode
    displayModeMissing, // the display has no such mode, or cannot take one more holder
    displayNotShared,   // no X11 display with RandR 1.2: the mode is neither switched nor held
};

// Switches the primary output to width x height and holds that mode, with a guardian to let go
// of it for the demo (without one, said on stderr, the switch still goes ahead). A demo that
// starts while another holds the mode finds the desktop's own mode noted already.
DisplaySwitch SwitchDisplayMode(int width, int height);
// Lets go of the demo's hold, and ends the guardian: the desktop's own mode comes back unless
// another demo still holds the switched one. Safe to call at any time, and from a forked child,
// which holds nothing.
void ReleaseDisplayMode();
