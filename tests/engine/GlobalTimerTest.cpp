/*
 * Drives the global timer with a fake clock. Start takes the clock's reading as its base. Each
 * Update turns the time since the last reading, times g_TimeScale, into g_FrameTime, adds it to
 * g_GameTime and counts the frame in g_FrameCount. The tests cover the time scale, the ten-second
 * cap and its log line, suspended time, a repeated Start, stop and restart, and the millisecond
 * tick count used when there is no high-resolution counter.
 */
#include "engine/PGlobalTimer.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "support/LogCapture.h"

namespace {

class GlobalTimerTest : public ::testing::Test {
 protected:
  // The globals are shared by every test, so each test starts from a scale of 1 and no frame time.
  void SetUp() override {
    g_TimeScale = 1.0f;
    g_FrameTime = 0.0f;
  }
  void TearDown() override { g_TimeScale = 1.0f; }

  FakeClock clock;
  CPGlobalTimer timer;
};

}  // namespace

TEST_F(GlobalTimerTest, FirstUpdateMeasuresFromStart) {
  clock.AdvanceSeconds(100);  // time before the start is not counted
  ASSERT_TRUE(timer.Start());
  EXPECT_EQ(g_FrameCount, 0);
  EXPECT_EQ(g_GameTime, 0.0);
  clock.AdvanceSeconds(0.02);
  timer.Update();
  EXPECT_FLOAT_EQ(g_FrameTime, 0.02f);
  EXPECT_EQ(g_FrameCount, 1);
  EXPECT_NEAR(g_GameTime, 0.02, 1e-9);
  EXPECT_EQ(CPGlobalTimer::Instance(), &timer);
  EXPECT_EQ(timer.GetTaskType(), 3);
  EXPECT_STREQ(timer.GetClassName(), "CPGlobalTimer");
}

TEST_F(GlobalTimerTest, TimeScaleStretchesFrameAndGameTime) {
  timer.Start();
  g_TimeScale = 0.5f;
  clock.AdvanceSeconds(0.02);
  timer.Update();
  EXPECT_FLOAT_EQ(g_FrameTime, 0.01f);
  EXPECT_NEAR(g_GameTime, 0.01, 1e-7);
}

// A frame counts as seconds times scale, capped at 10. So 333333 s at scale 1 gives 10 and a log
// line, 0.05 s at scale 100 gives 5 with no log line, and scale 0 gives 0.
TEST_F(GlobalTimerTest, AFrameCountsWholeUpToTenSecondsAfterTheTimeScale) {
  const struct {
    double seconds;
    float scale;
    float frameTime;
    bool logged;
  } cases[] = {
      {2.0, 1, 2.0f, false},      {10.0, 1, 10.0f, false},
      {333333.0, 1, 10.0f, true}, {0.2, kMaxTimeScale, 10.0f, true},
      {0.05, 100, 5.0f, false},   {5.0, 0, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    LogCapture log;
    CPGlobalTimer fresh;
    ASSERT_TRUE(fresh.Start());
    g_TimeScale = c.scale;
    // g_GameTime carries over from earlier cases, so only this frame's addition is compared.
    const double before = g_GameTime;
    clock.AdvanceSeconds(c.seconds);
    fresh.Update();
    EXPECT_FLOAT_EQ(g_FrameTime, c.frameTime);
    EXPECT_NEAR(g_GameTime - before, c.frameTime, 1e-4);
    EXPECT_EQ(log.Contains("Frames longer than 10 s (after the time scale) counted as 10 s: 1"),
              c.logged)
        << log.Text();
  }
}

TEST_F(GlobalTimerTest, SuspendedTimeIsNotCounted) {
  timer.Start();
  clock.AdvanceSeconds(0.01);
  timer.Update();
  timer.OnSuspend();
  clock.AdvanceSeconds(10.0);
  timer.OnResume();
  clock.AdvanceSeconds(0.03);
  timer.Update();
  EXPECT_FLOAT_EQ(g_FrameTime, 0.03f);
  EXPECT_NEAR(g_GameTime, 0.04, 1e-6);
}

// The refused Start still takes a new base, so the 3 s before it never reach a frame.
TEST_F(GlobalTimerTest, SecondStartFailsButReReadsTheClock) {
  timer.Start();
  clock.AdvanceSeconds(0.5);
  timer.Update();
  clock.AdvanceSeconds(3.0);
  EXPECT_FALSE(timer.Start());
  EXPECT_EQ(g_FrameTime, 0.0f);
  EXPECT_EQ(g_FrameCount, 1);
  clock.AdvanceSeconds(0.25);
  timer.Update();
  EXPECT_FLOAT_EQ(g_FrameTime, 0.25f);
}

TEST_F(GlobalTimerTest, StopAndStartKeepCountAndGameTime) {
  timer.Start();
  clock.AdvanceSeconds(1.0);
  timer.Update();
  timer.Stop();
  EXPECT_TRUE(timer.IsKilled());
  clock.AdvanceSeconds(5.0);
  EXPECT_TRUE(timer.Start());
  EXPECT_EQ(g_FrameCount, 1);
  EXPECT_NEAR(g_GameTime, 1.0, 1e-9);
  clock.AdvanceSeconds(0.5);
  timer.Update();
  EXPECT_NEAR(g_GameTime, 1.5, 1e-6);
}

TEST(GlobalTimerMilliseconds, FallsBackToTheTickCountAcrossItsWrap) {
  FakeClock clock(0);  // no high-resolution counter
  clock.SetMilliseconds(0xFFFFFFF0u);
  CPGlobalTimer timer;
  timer.Start();
  // 0xFFFFFFF0 plus 0x20 wraps to 0x10, yet the unsigned difference is still 32 ms, which is 0.032
  // s.
  clock.AdvanceMilliseconds(0x20);  // wraps past zero
  timer.Update();
  EXPECT_FLOAT_EQ(g_FrameTime, 0.032f);
}
