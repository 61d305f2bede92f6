#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "game/PFixedFrameClock.h"

namespace {

std::optional<double> ReadSeconds(const char* text) {
  setenv("MUD_FIXED_FRAME_SECONDS", text, 1);
  const std::optional<double> seconds = CPFixedFrameClock::FromEnvironment();
  unsetenv("MUD_FIXED_FRAME_SECONDS");
  return seconds;
}

}  // namespace

// Both ends of the range are frame times, spelled as a tester writes them;
// past either end, or no number, the clock is not fixed.
TEST(FixedFrameClock, TheRangeIncludesItsEnds) {
  struct Case {
    const char* text;
    bool accepted;
  };
  for (const Case& c :
       {Case{"0.1", true}, Case{"0.001", true}, Case{"0.05", true}, Case{"0.11", false},
        Case{"0.0009", false}, Case{"nan", false}, Case{"fast", false}}) {
    EXPECT_EQ(ReadSeconds(c.text).has_value(), c.accepted) << c.text;
  }
}

TEST(FixedFrameClock, EachPassMovesTheClockByOneFrame) {
  CPFixedFrameClock clock(0.1);
  EXPECT_EQ(clock.Counter(), 0);
  clock.Update();
  clock.Update();
  EXPECT_EQ(clock.Counter(), clock.CounterFrequency() / 5);
  EXPECT_EQ(clock.Milliseconds(), 200u);
}
