// The monotonic clock every timing in the game reads. Tests install a fake clock
// with SetClock so frame times can be walked step by step.
#pragma once

#include <cstdint>

class IClock {
 public:
  virtual ~IClock() = default;
  // Counts per second of the high-resolution counter; 0 when there is none.
  virtual int64_t CounterFrequency() = 0;
  // The high-resolution counter: monotonic, in CounterFrequency() units.
  virtual int64_t Counter() = 0;
  // Monotonic milliseconds; wraps after 49.7 days like any 32-bit tick count.
  virtual uint32_t Milliseconds() = 0;
};

// The process clock: the installed one, or the monotonic system clock.
IClock& GetClock();
// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(IClock* clock);

// Convenience readings of GetClock().
double ClockSeconds();
uint32_t ClockMilliseconds();
