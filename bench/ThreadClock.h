// Time the calling thread spent on the processor, in microseconds: benchmarks
// that compare a figure with a reference use it so that other load on the
// machine counts in neither.
#pragma once

#include <time.h>

inline double ThreadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}
