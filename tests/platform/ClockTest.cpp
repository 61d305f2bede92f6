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

TEST(Clock, FakeClockReplacesAndRestoresTheSystemClock) {
  {
    FakeClock fake;
    EXPECT_EQ(&GetClock(), &fake);
    fake.AdvanceSeconds(2.5);
    EXPECT_DOUBLE_EQ(ClockSeconds(), 2.5);
    fake.SetMilliseconds(1234);
    EXPECT_EQ(ClockMilliseconds(), 1234u);
  }
  EXPECT_GT(ClockSeconds(), 0.0);
}
