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
  // The counter read cheaply: it may lag Counter() by up to kCoarseLagSeconds,
  // which is nothing to a bound of a tenth of a second and more that is read
  // very often. By default the counter itself.
  virtual int64_t CoarseCounter() { return Counter(); }
};

// The most CoarseCounter may lag the counter; a system whose cheap clock is
// coarser than this reads the counter instead.
inline constexpr double kCoarseLagSeconds = 0.01;

// The process clock: the installed one, or the monotonic system clock.
IClock& GetClock();
// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(IClock* clock);

// Convenience readings of GetClock().
double ClockSeconds();
// ClockSeconds from CoarseCounter, for long bounds checked at a high rate.
double CoarseClockSeconds();
uint32_t ClockMilliseconds();

// Wall-clock local time as eight 16-bit fields (the layout save files keep):
// day of week 0 is Sunday.
struct LocalTimeFields {
  uint16_t year = 0;
  uint16_t month = 0;  // 1 to 12
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;  // 1 to 31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  bool operator==(const LocalTimeFields&) const = default;
};
LocalTimeFields GetLocalTimeFields();
