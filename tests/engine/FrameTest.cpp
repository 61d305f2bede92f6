#include "engine/PFrame.h"

#include <gtest/gtest.h>

namespace {

void ExpectFrameVec(const PVector3& actual, const PVector3& expected, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

}  // namespace

// A new or reset frame's side is its forward turned a quarter to the left,
// the reverse of the side a rebuild makes.
TEST(Frame, NewAndResetFramesLookAlongYWithSideToTheLeft) {
  CPFrame frame;
  frame.SetOrigin(1, 2, 3);
  frame.SetForwardNormalised(PVector3(1, 1, 0));
  frame.Reset();
  for (const CPFrame& f : {CPFrame(), frame}) {
    ExpectFrameVec(f.GetForward(), PVector3(0, 1, 0));
    ExpectFrameVec(f.GetUp(), PVector3(0, 0, 1));
    ExpectFrameVec(f.GetSide(), PVector3(-1, 0, 0));
    ExpectFrameVec(f.GetOrigin(), PVector3(0, 0, 0));
    ExpectFrameVec(f.DirectionToLocal(PVector3(1, 0, 0)), PVector3(-1, 0, 0));
    ExpectFrameVec(f.DirectionToLocal(PVector3(0, 1, 0)), PVector3(0, 1, 0));
    EXPECT_TRUE(f.IsRightHanded());
  }
  CPFrame rebuilt;
  rebuilt.SetForwardNormalised(PVector3(0, 1, 0));
  ExpectFrameVec(rebuilt.GetSide(), PVector3(1, 0, 0));
  ExpectFrameVec(rebuilt.GetUp(), PVector3(0, 0, 1));
}

// A point to the right of the forward axis, seen from above, has a positive local
// x once the frame is rebuilt from a forward: steering reads its sign.
TEST(Frame, ARebuiltSideLiesToTheRight) {
  const PVector3 forwards[] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-3, 4, 0}};
  for (const PVector3& f : forwards) {
    CPFrame frame;
    frame.SetForwardNormalised(f);
    const PVector3 right(f.y, -f.x, 0);  // f turned a quarter clockwise
    EXPECT_GT(frame.DirectionToLocal(right).x, 0) << f.x << "," << f.y;
    EXPECT_LT(frame.DirectionToLocal(right * -1.0f).x, 0) << f.x << "," << f.y;
  }
}

TEST(Frame, RebuildsFromForward) {
  CPFrame frame;
  frame.SetForwardNormalised(PVector3(1, 0, 0));
  ExpectFrameVec(frame.GetForward(), PVector3(1, 0, 0));
  ExpectFrameVec(frame.GetSide(), PVector3(0, -1, 0));
  ExpectFrameVec(frame.GetUp(), PVector3(0, 0, 1));

  // Not normalised: the side is, the up axis takes the forward's length.
  frame.Reset();
  frame.SetForwardAndRebuild(PVector3(2, 0, 0));
  ExpectFrameVec(frame.GetSide(), PVector3(0, -1, 0));
  ExpectFrameVec(frame.GetUp(), PVector3(0, 0, 2));

  // A zero forward stays zero; a given up is rebuilt square to the forward.
  frame.Reset();
  frame.SetForwardNormalised(PVector3(0, 0, 0));
  ExpectFrameVec(frame.GetForward(), PVector3(0, 0, 0));
  frame.SetUpAndForward(PVector3(0, 5, 0), PVector3(0, 0, 1));
  ExpectFrameVec(frame.GetForward(), PVector3(0, 1, 0));
  ExpectFrameVec(frame.GetSide(), PVector3(1, 0, 0));
}

// A forward along up leaves no side: the frame stays flat until a new up is given.
TEST(Frame, ForwardAlongUpCollapsesUntilANewUp) {
  CPFrame frame;
  frame.SetForwardAndRebuild(PVector3(0, 0, 1));
  ExpectFrameVec(frame.GetSide(), PVector3(0, 0, 0));
  ExpectFrameVec(frame.GetUp(), PVector3(0, 0, 0));
  frame.SetForwardNormalised(PVector3(1, 0, 0));
  ExpectFrameVec(frame.GetSide(), PVector3(0, 0, 0));
  frame.SetUpAndForward(PVector3(1, 0, 0), PVector3(0, 0, 1));
  ExpectFrameVec(frame.GetSide(), PVector3(0, -1, 0));
  ExpectFrameVec(frame.GetUp(), PVector3(0, 0, 1));
}

TEST(Frame, PointsRoundTripThroughOrthonormalFrames) {
  struct Case {
    PVector3 forward, up, origin;
  };
  const Case cases[] = {
      {{0, 1, 0}, {0, 0, 1}, {0, 0, 0}},     {{1, 0, 0}, {0, 0, 1}, {10, -5, 2}},
      {{3, 4, 0}, {0, 0, 1}, {-7, 1, 0.5f}}, {{0, 1, 1}, {0, -1, 1}, {2, 2, 2}},
      {{1, 2, 3}, {0, 0, 1}, {0, 100, -3}},  // up rebuilt square to the forward
  };
  const PVector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 9}, {100, -100, 7}};
  for (const Case& c : cases) {
    CPFrame frame;
    frame.SetUpAndForward(c.forward, c.up);
    frame.SetOrigin(c.origin.x, c.origin.y, c.origin.z);
    for (const PVector3& p : points) {
      const PVector3 back = frame.PointToWorld(frame.PointToLocal(p));
      EXPECT_NEAR(back.x, p.x, 1e-3f);
      EXPECT_NEAR(back.y, p.y, 1e-3f);
      EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
    // One step along each axis from the origin is a unit local axis.
    ExpectFrameVec(frame.PointToLocal(frame.GetOrigin() + frame.GetSide()), PVector3(1, 0, 0));
    ExpectFrameVec(frame.PointToLocal(frame.GetOrigin() + frame.GetForward()), PVector3(0, 1, 0));
    ExpectFrameVec(frame.PointToLocal(frame.GetOrigin() + frame.GetUp()), PVector3(0, 0, 1));
  }
}

TEST(Frame, QuarterTurnsTurnLeftAboutUp) {
  CPFrame frame;
  ExpectFrameVec(frame.Perpendicular(PVector3(1, 2, 3)), PVector3(-2, 1, 3));
  // A reset frame's side is reversed, and so is its turn.
  ExpectFrameVec(frame.RotateQuarter(PVector3(1, 0, 0)), PVector3(0, -1, 0));
  // A rebuilt frame turns right into forward.
  frame.SetForwardNormalised(PVector3(1, 0, 0));
  ExpectFrameVec(frame.RotateQuarter(PVector3(1, 0, 0)), PVector3(0, 1, 0));
  ExpectFrameVec(frame.RotateQuarter(PVector3(0, 1, 5)), PVector3(-1, 0, 5));
}

TEST(Frame, SettersStoreAndAnswer) {
  CPFrame frame;
  ExpectFrameVec(frame.SetSide(1, 2, 3), PVector3(1, 2, 3));
  ExpectFrameVec(frame.SetUp(4, 5, 6), PVector3(4, 5, 6));
  ExpectFrameVec(frame.SetForward(7, 8, 9), PVector3(7, 8, 9));
  ExpectFrameVec(frame.SetOrigin(-1, -2, -3), PVector3(-1, -2, -3));
  ExpectFrameVec(frame.GetSide(), PVector3(1, 2, 3));
  ExpectFrameVec(frame.GetUp(), PVector3(4, 5, 6));
  ExpectFrameVec(frame.GetForward(), PVector3(7, 8, 9));
  ExpectFrameVec(frame.GetOrigin(), PVector3(-1, -2, -3));
}

// One frame serves the whole process from its start: a reset frame until
// someone turns it, and the same object at every call.
TEST(Frame, TheProcessWideFrameIsOneResetFrame) {
  CPFrame& frame = GetFrame();
  EXPECT_EQ(&frame, &GetFrame());
  ExpectFrameVec(frame.GetForward(), PVector3(0, 1, 0));
  ExpectFrameVec(frame.GetUp(), PVector3(0, 0, 1));
  frame.SetUpAndForward(PVector3(1, 0, 0), PVector3(0, 0, 1));
  ExpectFrameVec(GetFrame().GetForward(), PVector3(1, 0, 0));
  frame.Reset();
}
