#include "platform/Clock.h"

#include <time.h>

namespace {

int64_t Nanoseconds(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The coarse monotonic clock is the monotonic one as of the last tick, read
// several times faster; it serves only where its tick is fine enough.
clockid_t CoarseClockId() {
  timespec resolution;
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 && resolution.tv_sec == 0 &&
      resolution.tv_nsec <= static_cast<long>(kCoarseLagSeconds * 1e9)) {
    return CLOCK_MONOTONIC_COARSE;
  }
  return CLOCK_MONOTONIC;
}

class MonotonicClock final : public IClock {
 public:
  int64_t CounterFrequency() override { return 1000000000; }
  int64_t Counter() override { return Nanoseconds(CLOCK_MONOTONIC); }
  uint32_t Milliseconds() override { return static_cast<uint32_t>(Counter() / 1000000); }
  int64_t CoarseCounter() override {
    // Chosen at the first reading: static initialisers may read the clock.
    static const clockid_t coarse = CoarseClockId();
    return Nanoseconds(coarse);
  }
};

MonotonicClock g_systemClock;
IClock* g_clock = &g_systemClock;

}  // namespace

IClock& GetClock() {
  return *g_clock;
}

void SetClock(IClock* clock) {
  g_clock = clock ? clock : &g_systemClock;
}

namespace {

double Seconds(int64_t (IClock::*counter)()) {
  IClock& clock = GetClock();
  const int64_t freq = clock.CounterFrequency();
  if (freq <= 0) {
    return clock.Milliseconds() * 0.001;
  }
  return static_cast<double>((clock.*counter)()) / static_cast<double>(freq);
}

}  // namespace

double ClockSeconds() {
  return Seconds(&IClock::Counter);
}

double CoarseClockSeconds() {
  if (g_clock == &g_systemClock) {
    // Without the virtual calls and the division: read at every script slice.
    return static_cast<double>(g_systemClock.CoarseCounter()) * 1e-9;
  }
  return Seconds(&IClock::CoarseCounter);
}

uint32_t ClockMilliseconds() {
  return GetClock().Milliseconds();
}

LocalTimeFields GetLocalTimeFields() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  LocalTimeFields fields;
  if (!localtime_r(&now.tv_sec, &local)) {
    return fields;
  }
  fields.year = static_cast<uint16_t>(local.tm_year + 1900);
  fields.month = static_cast<uint16_t>(local.tm_mon + 1);
  fields.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  fields.day = static_cast<uint16_t>(local.tm_mday);
  fields.hour = static_cast<uint16_t>(local.tm_hour);
  fields.minute = static_cast<uint16_t>(local.tm_min);
  fields.second = static_cast<uint16_t>(local.tm_sec);
  fields.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return fields;
}
