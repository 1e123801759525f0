// The main loop's key table and active flag, open to tests only.
#pragma once

struct ShellInput {
    bool keyDown[256]; // one flag per virtual-key code, set while its key is down
    bool isActive;     // false while the window is minimised; the idle pass draws only when true
};

// The state at start: no key down, the window active. A fixture resets with
// shellInput = shellInputAtStart.
const ShellInput shellInputAtStart = {{}, true};
extern ShellInput shellInput;
