// The logo's own state, open to tests and benches only.
#pragma once

extern int logoJitterCountdown; // calls left before the next new offsets
extern int logoJitterX;         // offsets 0..19, in steps of 0.00125 units
extern int logoJitterY;
