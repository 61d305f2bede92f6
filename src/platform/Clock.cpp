#include "platform/Clock.h"

#include <time.h>

namespace {

class MonotonicClock final : public IClock {
 public:
  int64_t CounterFrequency() override { return 1000000000; }
  int64_t Counter() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  uint32_t Milliseconds() override { return static_cast<uint32_t>(Counter() / 1000000); }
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

double ClockSeconds() {
  IClock& clock = GetClock();
  const int64_t freq = clock.CounterFrequency();
  if (freq <= 0) {
    return clock.Milliseconds() * 0.001;
  }
  return static_cast<double>(clock.Counter()) / static_cast<double>(freq);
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
