// The game's one random generator. Its rules were tuned for a C library rand with
// a maximum of 32767, so this reproduces that linear congruential sequence exactly
// on every platform; the platform's own rand is never used. Main thread only.
// Defined here so that the bursts drawing thousands of numbers a frame inline it.
#pragma once

#include <cstdint>

constexpr int kRandMax = 32767;

namespace random_state {
inline uint32_t g_seed = 1;
}

// Next value in [0, kRandMax].
inline int Rand() {
  random_state::g_seed = random_state::g_seed * 214013u + 2531011u;
  return static_cast<int>((random_state::g_seed >> 16) & 0x7FFF);
}
// Draws `count` values and drops them: a burst cut short still moves the
// sequence on as the whole burst would have.
inline void SkipRand(int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    Rand();
  }
}
// Restarts the sequence; SRand(1) gives the sequence of a fresh process.
inline void SRand(uint32_t seed) {
  random_state::g_seed = seed;
}
