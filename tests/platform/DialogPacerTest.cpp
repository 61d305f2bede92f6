#include "platform/DialogPacer.h"

#include <gtest/gtest.h>

// The dialogs draw at most at the display's rate, and only a few frames after
// each change; then they wait for the next event, with a slow frame now and then.
TEST(DialogPacer, DrawsAtTheDisplaysRateWhileSettlingThenSleeps) {
  DialogPacer pacer(60);
  EXPECT_EQ(pacer.WaitMs(1000), 0) << "the first frame at once";
  uint32_t now = 1000;
  for (int i = 0; i < DialogPacer::kSettleFrames; ++i) {
    EXPECT_TRUE(pacer.IsSettling()) << i;
    pacer.FrameDrawn(now);
    EXPECT_EQ(pacer.WaitMs(now), i + 1 < DialogPacer::kSettleFrames ? 16 : 250) << i;
    now += 16;
  }
  EXPECT_FALSE(pacer.IsSettling());
  EXPECT_EQ(pacer.WaitMs(now - 16 + 100), 150);
  EXPECT_EQ(pacer.WaitMs(now - 16 + 300), 0) << "the idle frame is due";

  // An event: settle again, at the display's rate.
  pacer.Wake();
  EXPECT_TRUE(pacer.IsSettling());
  EXPECT_EQ(pacer.WaitMs(now - 16 + 10), 6);
  EXPECT_EQ(pacer.WaitMs(now - 16 + 40), 0);
}

TEST(DialogPacer, FramePeriodFollowsTheDisplayAndTheClocksWrap) {
  const struct {
    int refreshHz;
    int frameMs;
  } cases[] = {{60, 16}, {144, 6}, {30, 33}, {0, 16}, {-1, 16}};
  for (const auto& c : cases) {
    DialogPacer pacer(c.refreshHz);
    pacer.FrameDrawn(500);
    EXPECT_EQ(pacer.WaitMs(500), c.frameMs) << c.refreshHz;
  }
  DialogPacer pacer(60);
  pacer.FrameDrawn(0xFFFFFFF8u);
  EXPECT_EQ(pacer.WaitMs(0x00000004u), 4) << "12 ms across the wrap";
}
