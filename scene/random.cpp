#include "scene/random.h"

// Seeded with 1 before the program's own code runs: the first numbers are 130, 10982, 1090.
static uint32_t randomState = 22695478u;

void SeedRandom(uint32_t seed) {
    randomState = seed;
    NextRandom();
}

int NextRandom() {
    randomState = randomState * 22695477u + 1u;
    return static_cast<int>((randomState >> 16) & 0x7FFFu);
}
