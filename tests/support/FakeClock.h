// A clock that only moves when the test says so.
#pragma once

#include "platform/Clock.h"

class FakeClock final : public IClock {
 public:
  // Installs itself as the process clock for the lifetime of the fake.
  explicit FakeClock(int64_t frequency = 1000000) : m_frequency(frequency) { SetClock(this); }
  ~FakeClock() override { SetClock(nullptr); }

  void AdvanceSeconds(double seconds) {
    m_counter += static_cast<int64_t>(seconds * 1000000.0 + 0.5);
  }
  void SetMilliseconds(uint32_t ms) { m_milliseconds = ms; }
  void AdvanceMilliseconds(uint32_t ms) { m_milliseconds += ms; }

  int64_t CounterFrequency() override { return m_frequency; }
  int64_t Counter() override { return m_counter * (m_frequency / 1000000); }
  uint32_t Milliseconds() override { return m_milliseconds; }

 private:
  int64_t m_frequency;
  int64_t m_counter = 0;  // microseconds
  uint32_t m_milliseconds = 0;
};
