/*
 * Checks the texture animators that CreateTexAnim builds: the atlas frame player, the alpha fade,
 * the flicker, the scrolling texture and the environment mapping. A test moves an animator either
 * with Update, which takes explicit seconds, or with Apply, which reads the elapsed time from the
 * global g_FrameTime and both advances the animator and rewrites vertices. The fixture seeds the
 * random generator and clears g_FrameTime around each test, so random draws and leftover frame
 * time do not carry from one test into the next. Expected values are traced by hand from each
 * animator's settings.
 */
#include "Render/PTexAnim.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "platform/Random.h"
#include "support/TempDir.h"

namespace {

class TexAnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes any animator that draws random numbers produce the same sequence on every
    // run.
    SRand(1);
    g_FrameTime = 0;
  }
  void TearDown() override { g_FrameTime = 0; }

  // One vertex through the animator after a frame of dt seconds.
  static CPVertex Run(CPTexAnim& anim, const CPVertex& in, float dt) {
    // Apply has no time parameter, so the helper sets the global first. One call to Run therefore
    // both advances the animator by dt and transforms the vertex.
    g_FrameTime = dt;
    CPVertex out;
    anim.Apply(&out, &in, 1);
    return out;
  }
};

// Position, normal and specular are fixed, non-zero values. Tests can then see whether Apply
// leaves these fields alone or, for the environment animator, derive new coordinates from them.
CPVertex MakeVertex(float tu, float tv, uint32_t diffuse) {
  CPVertex v;
  v.x = 4;
  v.y = -2;
  v.z = 1;
  v.nx = 0.5f;
  v.ny = -1;
  v.tu0 = tu;
  v.tv0 = tv;
  v.diffuse = diffuse;
  v.specular = 0x11223344;
  return v;
}

}  // namespace

TEST_F(TexAnimTest, FactoryChecksKindCountAndNumbers) {
  struct Case {
    const char* kind;
    std::vector<std::string> parameters;
    bool made;
  };
  // Kinds match case-insensitively ("ANIM", "MovingTex"). "anim" needs exactly three numbers and
  // rejects zero columns or negative rows, while a fractional rate such as "8.5" is accepted.
  // "movingtex" takes exactly two numbers, "flick" three, "fade" and "environment" one. A kind the
  // factory does not know gives null.
  const Case cases[] = {
      {"anim", {"4", "2", "8"}, true},
      {"ANIM", {"4", "2", "8.5"}, true},
      {"anim", {"4", "2"}, false},
      {"anim", {"4", "2x", "8"}, false},
      {"anim", {"0", "2", "8"}, false},
      {"anim", {"4", "-1", "8"}, false},
      {"flick", {"10", "100", "200"}, true},
      {"flick", {"10", "100"}, false},
      {"MovingTex", {"0.1", "-0.5"}, true},
      {"movingtex", {"0.1", "0", "0"}, false},
      {"fade", {"50"}, true},
      {"fade", {"1e3"}, false},
      {"environment", {"10"}, true},
      {"environment", {}, false},
      {"wobble", {"1"}, false},
  };
  for (const Case& c : cases) {
    // A rejected kind or parameter list returns null. The unique_ptr frees each animator that was
    // made before the next case.
    std::unique_ptr<CPTexAnim> anim(CreateTexAnim(c.kind, c.parameters));
    EXPECT_EQ(anim != nullptr, c.made) << c.kind << " with " << c.parameters.size();
  }
  std::unique_ptr<CPTexAnim> anim(CreateTexAnim("Fade", {"5"}));
  // dynamic_cast checks that the factory returns the concrete class for the kind, not just some
  // animator.
  EXPECT_NE(dynamic_cast<CPTexAnimFade*>(anim.get()), nullptr);
  anim.reset(CreateTexAnim("environment", {"5"}));
  EXPECT_NE(dynamic_cast<CPTexAnimEnvironment*>(anim.get()), nullptr);
}

TEST_F(TexAnimTest, FramesPlayThroughTheAtlasRowByRow) {
  // Four columns, two rows and eight frames per second make eight cells, so one pass through the
  // atlas takes one second.
  CPTexAnimFrames anim(4, 2, 8);
  struct Step {
    float dt;
    int frame;
  };
  // Times add up: 0.25 s is frame 2, 0.875 s frame 7, 1 s frame 0 again.
  const Step steps[] = {{0.25f, 2}, {0.375f, 5}, {0.25f, 7}, {0.125f, 0}, {0.5f, 4}};
  // Trace of the running total: 0.25 s times 8 is frame 2, 0.625 s is 5, 0.875 s is 7. At 1.0 s
  // the frame is 8 mod 8, so 0. At 1.5 s it is 12 mod 8, so 4.
  for (const Step& s : steps) {
    anim.Update(s.dt);
    EXPECT_EQ(anim.GetFrame(), s.frame);
  }
  // Frames run row by row. Frame 2 is column 2 of row 0, so u is 2/4 = 0.5 and v is 0. Frame 5 is
  // column 1 of row 1, so u is 0.25 and v is 1/2 = 0.5.
  EXPECT_FLOAT_EQ(anim.GetFrameU(2), 0.5f);
  EXPECT_FLOAT_EQ(anim.GetFrameV(2), 0.0f);
  EXPECT_FLOAT_EQ(anim.GetFrameU(5), 0.25f);
  EXPECT_FLOAT_EQ(anim.GetFrameV(5), 0.5f);

  // Apply maps the vertex's 0..1 coordinates into the cell of the frame.
  CPTexAnimFrames fresh(4, 2, 8);
  // After 0.25 s the fresh animator is on frame 2. Vertex coordinate (1, 1) lands on the far
  // corner of that cell: u = 0.5 + 1/4 = 0.75, v = 0 + 1/2 = 0.5. The colour passes through
  // unchanged.
  const CPVertex out = Run(fresh, MakeVertex(1, 1, 0xFF102030), 0.25f);
  EXPECT_FLOAT_EQ(out.tu0, 0.75f);
  EXPECT_FLOAT_EQ(out.tv0, 0.5f);
  EXPECT_EQ(out.diffuse, 0xFF102030u);
}

TEST_F(TexAnimTest, FramesStayInRangeForAnyClock) {
  // The rates include negative, huge and zero values, and the steps include huge and negative
  // times. For a 3 by 3 atlas every frame must stay within 0..8.
  for (float fps : {8.0f, -3.0f, 1e30f, 0.0f}) {
    CPTexAnimFrames anim(3, 3, fps);
    for (float dt : {1e9f, 0.1f, 123456.7f, -5.0f}) {
      anim.Update(dt);
      EXPECT_GE(anim.GetFrame(), 0) << fps;
      EXPECT_LT(anim.GetFrame(), 9) << fps;
    }
  }
  // A clock run for days keeps the frames in step with a fresh one.
  CPTexAnimFrames old(4, 2, 8);
  // Each 0.5 s step advances four of the eight frames, so 50000 s is a whole number of cycles. A
  // further 0.25 s must then give frame 2, the same as a fresh animator. The check fails if the
  // accumulated time loses precision.
  for (int i = 0; i < 100000; ++i) {
    old.Update(0.5f);
  }
  old.Update(0.25f);
  EXPECT_EQ(old.GetFrame(), 2);
}

TEST_F(TexAnimTest, FadeFallsToZeroAndResets) {
  // With a speed of 51 per second, one second takes the alpha from 255 to 204, which is 0xCC. The
  // input alpha 0x80 does not enter the result.
  CPTexAnimFade anim(51);
  CPVertex v = Run(anim, MakeVertex(0, 0, 0x80123456), 1);
  EXPECT_EQ(v.diffuse, 0xCCFFFFFFu) << "alpha 204, colour white";
  // Four more seconds remove exactly the remaining 204. The ten-second run after that shows the
  // alpha stays at 0 rather than going negative.
  anim.Update(4);
  EXPECT_FLOAT_EQ(anim.GetAlpha(), 0);
  v = Run(anim, MakeVertex(0, 0, 0xFF000000), 10);
  EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
  anim.Reset();
  EXPECT_FLOAT_EQ(anim.GetAlpha(), 255);
  // A negative speed cannot push the alpha past one byte.
  CPTexAnimFade rising(-100);
  v = Run(rising, MakeVertex(0, 0, 0), 10);
  EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

TEST_F(TexAnimTest, FlickSwingsBetweenItsLevels) {
  CPTexAnimFlick anim(3, 100, 200);
  int lowest = 255;
  int highest = 0;
  // 400 steps of 0.01 s give four seconds of flicker. At every step the output alpha must equal
  // the level and the colour must be white. Over the run the level must come within 5 of both
  // bounds without leaving 100..200.
  for (int i = 0; i < 400; ++i) {
    const CPVertex v = Run(anim, MakeVertex(0, 0, 0xFF000000), 0.01f);
    EXPECT_EQ(uint32_t(anim.GetLevel()), v.diffuse >> 24);
    EXPECT_EQ(v.diffuse & 0xFFFFFFu, 0xFFFFFFu);
    lowest = std::min(lowest, anim.GetLevel());
    highest = std::max(highest, anim.GetLevel());
  }
  EXPECT_GE(lowest, 100);
  EXPECT_LE(highest, 200);
  EXPECT_LT(lowest, 105);
  EXPECT_GT(highest, 195);
  // Half alpha in, half the level out.
  const CPVertex v = Run(anim, MakeVertex(0, 0, 0x80000000), 0);
  // The input alpha scales the level with integer arithmetic. For example, at level 200 the result
  // is 128 * 200 / 255 = 100.
  EXPECT_EQ(v.diffuse >> 24, uint32_t(128 * anim.GetLevel() / 255));
}

TEST_F(TexAnimTest, MovingTextureOffsetsStayWithinZeroAndOne) {
  struct Case {
    float speedU, speedV, dt;
  };
  // The speeds and steps include huge values, a time of 1e30 and a negative speed. The offsets
  // must wrap back into 0..1 every time.
  const Case cases[] = {
      {0.1f, -0.3f, 0.016f}, {1000, -1000, 0.5f}, {3e7f, 1, 1}, {1, 1, 1e30f}, {-2.5f, 0, 7},
  };
  for (const Case& c : cases) {
    CPTexAnimMovingTex anim(c.speedU, c.speedV);
    for (int i = 0; i < 3; ++i) {
      anim.Update(c.dt);
      EXPECT_GE(anim.GetOffsetU(), 0) << c.speedU;
      EXPECT_LE(anim.GetOffsetU(), 1) << c.speedU;
      EXPECT_GE(anim.GetOffsetV(), 0) << c.speedV;
      EXPECT_LE(anim.GetOffsetV(), 1) << c.speedV;
    }
  }
  CPTexAnimMovingTex anim(0.5f, 0);
  // A zero step leaves the offsets where they started, and Apply adds them to the first coordinate
  // pair.
  anim.Update(0);
  const float u = anim.GetOffsetU();
  const CPVertex v = Run(anim, MakeVertex(0.25f, 0.5f, 0xFF000000), 0);
  EXPECT_FLOAT_EQ(v.tu0, 0.25f + u);
  EXPECT_FLOAT_EQ(v.tv0, 0.5f + anim.GetOffsetV());
}

// A fill whose texture the scroll moved counts among the play's events; one
// of no frame time, of a scroll of no speed or of no vertices does not.
TEST_F(TexAnimTest, AMovingTextureCountsTheFillsItMoved) {
  TempDir dir;
  struct Case {
    float speedU, speedV, dt;
    int count;
    int64_t counted;
  };
  // A scroll in U alone or in V alone is counted once. A zero frame time, a zero speed or a vertex
  // count of zero is not counted.
  const Case cases[] = {{0.5f, 0, 0.1f, 1, 1},
                        {0, 0.25f, 0.1f, 1, 1},
                        {0.5f, 0, 0, 1, 0},
                        {0, 0, 0.1f, 1, 0},
                        {0.5f, 0, 0.1f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.speedU << " " << c.speedV << " " << c.dt << " " << c.count);
    CPTexAnimMovingTex anim(c.speedU, c.speedV);
    CPVertex vertex = MakeVertex(0.25f, 0.5f, 0xFF000000);
    // Counting starts just before this Apply and is read before Finish. Each case therefore sees
    // only its own events.
    CPEventCounts::Start("counts.txt");
    g_FrameTime = c.dt;
    // The same vertex is passed as source and destination, so the fill is done in place.
    anim.Apply(&vertex, &vertex, c.count);
    std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
    CPEventCounts::Finish();
    EXPECT_EQ(counts["texanim.movingtex"], c.counted);
  }
}

TEST_F(TexAnimTest, EnvironmentWritesOnlyTheSecondPair) {
  CPTexAnimEnvironment anim(2);
  const CPVertex in = MakeVertex(0.3f, 0.7f, 0x80FF0000);
  const CPVertex out = Run(anim, in, 1);
  // With parameter 2 the second pair comes from position and normal: tu1 = 4/2 + 0.5 * 0.5 = 2.25
  // and tv1 = -2/2 + (-1) * 0.5 = -1.5. Nothing else in the vertex changes.
  EXPECT_FLOAT_EQ(out.tu1, 4 / 2.0f + 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(out.tv1, -2 / 2.0f - 1 * 0.5f);
  EXPECT_FLOAT_EQ(out.tu0, 0.3f);
  EXPECT_FLOAT_EQ(out.tv0, 0.7f);
  EXPECT_EQ(out.diffuse, 0x80FF0000u);
  EXPECT_EQ(out.specular, 0x11223344u);
}

TEST_F(TexAnimTest, ApplyWorksInPlaceAndClonesAreIndependent) {
  CPVertex v[2] = {MakeVertex(0, 0, 0xFF000000), MakeVertex(1, 0, 0xFF000000)};
  // Two columns, one row and one frame per second. After one second the animator is on frame 1,
  // whose cell starts at u = 0.5 and is 0.5 wide, so tu 0 becomes 0.5 and tu 1 becomes 1.0.
  CPTexAnimFrames anim(2, 1, 1);
  g_FrameTime = 1;  // frame 1: u from 0.5
  anim.Apply(v, v, 2);
  EXPECT_FLOAT_EQ(v[0].tu0, 0.5f);
  EXPECT_FLOAT_EQ(v[1].tu0, 1.0f);

  // The clone is taken on frame 1. Moving the original on to frame 0 must leave the clone on 1,
  // which shows the two keep separate state.
  std::unique_ptr<CPTexAnim> clone(anim.Clone());
  anim.Update(1);
  EXPECT_EQ(anim.GetFrame(), 0);
  EXPECT_EQ(static_cast<CPTexAnimFrames*>(clone.get())->GetFrame(), 1);

  // One second at speed 100 leaves alpha 155. The clone keeps 155 after the original is reset to
  // 255.
  CPTexAnimFade fade(100);
  fade.Update(1);
  std::unique_ptr<CPTexAnim> fadeClone(fade.Clone());
  fade.Reset();
  EXPECT_FLOAT_EQ(static_cast<CPTexAnimFade*>(fadeClone.get())->GetAlpha(), 155);
}
