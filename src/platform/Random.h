// The game's one random generator. Its rules were tuned for a C library rand with
// a maximum of 32767, so this reproduces that linear congruential sequence exactly
// on every platform; the platform's own rand is never used. Main thread only.
#pragma once

#include <cstdint>

constexpr int kRandMax = 32767;

// Next value in [0, kRandMax].
int Rand();
// Restarts the sequence; SRand(1) gives the sequence of a fresh process.
void SRand(uint32_t seed);
