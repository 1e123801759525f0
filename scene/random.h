// The program's one pseudo-random source (linear congruential, 15-bit results).
#pragma once
#include <cstdint>

// Sets the state to seed and discards one number.
void SeedRandom(uint32_t seed);
// Advances the state and returns bits 16..30 of it, 0..32767.
int NextRandom();
