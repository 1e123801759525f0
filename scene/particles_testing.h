// The flake field's own records, open to tests and benches only.
#pragma once

struct Particle {
    float x, y, z;
    int slot;     // texture slot 2, 3 or 4
    int spinMode; // 1 tumbles about two axes, anything else turns in its own plane
    float angle;  // degrees, grows by 1 per frame and is never wrapped
};

const int particleCount = 512;
const int firstFlakeSlot = 2; // the flakes' textures are slots 2, 3 and 4
const int lastFlakeSlot = 4;
extern Particle particles[particleCount];
