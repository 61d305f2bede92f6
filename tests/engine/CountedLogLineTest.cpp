// A log line for something that can happen every frame: the first time at
// once, later times counted into one line a second at most.
#include "engine/PCountedLogLine.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "support/LogCapture.h"

TEST(CountedLogLine, TheFirstTimeAtOnceThenOneCountedLineASecond) {
  FakeClock clock;
  clock.AdvanceSeconds(100);
  LogCapture log;
  CPCountedLogLine line("Things refused: ");
  line.Count();
  EXPECT_EQ(log.Text(), "Things refused: 1\n");
  log.Clear();
  // A burst within the second is held back, also when flushed.
  for (int i = 0; i < 5; ++i) {
    line.Count();
    clock.AdvanceSeconds(0.1);
  }
  line.Flush();
  EXPECT_EQ(log.Text(), "");
  // The next time after the second writes the burst with it.
  clock.AdvanceSeconds(0.5);
  line.Count();
  EXPECT_EQ(log.Text(), "Things refused: 6\n");
  log.Clear();
  // A last burst is written by a flush once its second has passed.
  line.Count();
  line.Count();
  clock.AdvanceSeconds(0.99);
  line.Flush();
  EXPECT_EQ(log.Text(), "");
  clock.AdvanceSeconds(0.02);
  line.Flush();
  EXPECT_EQ(log.Text(), "Things refused: 2\n");
  log.Clear();
  // Nothing counted, nothing written.
  clock.AdvanceSeconds(10);
  line.Flush();
  EXPECT_EQ(log.Text(), "");
}
