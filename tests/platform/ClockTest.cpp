#include "platform/Clock.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"

TEST(Clock, SystemClockIsMonotonic) {
  IClock& clock = GetClock();
  ASSERT_GT(clock.CounterFrequency(), 0);
  const int64_t a = clock.Counter();
  const int64_t b = clock.Counter();
  EXPECT_LE(a, b);
  const double s1 = ClockSeconds();
  const double s2 = ClockSeconds();
  EXPECT_LE(s1, s2);
}

// The cheap reading is the counter of a moment ago: never ahead of a later
// reading, never more than its lag behind an earlier one.
TEST(Clock, CoarseReadingTrailsTheCounterByLessThanItsLag) {
  IClock& clock = GetClock();
  const int64_t lag = static_cast<int64_t>(kCoarseLagSeconds * clock.CounterFrequency());
  for (int i = 0; i < 1000; ++i) {
    const int64_t before = clock.Counter();
    const int64_t coarse = clock.CoarseCounter();
    const int64_t after = clock.Counter();
    ASSERT_LE(coarse, after);
    ASSERT_GE(coarse, before - lag);
  }
  const double s1 = CoarseClockSeconds();
  EXPECT_LE(s1, ClockSeconds());
}

TEST(Clock, FakeClockReplacesAndRestoresTheSystemClock) {
  {
    FakeClock fake;
    EXPECT_EQ(&GetClock(), &fake);
    fake.AdvanceSeconds(2.5);
    EXPECT_DOUBLE_EQ(ClockSeconds(), 2.5);
    EXPECT_DOUBLE_EQ(CoarseClockSeconds(), 2.5);
    fake.SetMilliseconds(1234);
    EXPECT_EQ(ClockMilliseconds(), 1234u);
  }
  EXPECT_GT(ClockSeconds(), 0.0);
}
