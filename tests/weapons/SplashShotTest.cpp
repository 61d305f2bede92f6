// The splashes ("blood", "oil", "alien"): each kind throws its trails of
// ground splashes from the launch point, fanned about the vertical axis within
// the spread and shrinking towards their far ends, and emits none of its
// second type; a trail whose steps could be zero long still ends.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ShotScene.h"
#include "engine/PEventCounts.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "support/TempDir.h"

namespace {

class SplashShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SRand(7);
    TempDir::WriteFile("Data/particles.dat", "");
    TempDir::WriteFile("Data/spots.dat",
                       "drop scorch.tga spot_blend.fx 1 1 0 0 0\n"
                       "second scorch.tga spot_blend.fx 1 1 0 0 0\n");
    TempDir::WriteFile("Data/particlesystems.dat", "");
    TempDir::WriteFile("Data/flames.dat", "");
    ASSERT_TRUE(m_particles.Start()) << m_scene.log.Text();
  }
  void TearDown() override { m_particles.ClearAll(); }

  CPParticleList& Splashes(const char* type = "drop") {
    return m_particles.FindType(type)->GetParticles();
  }

  ShotScene m_scene;
  CPParticlesManager m_particles;
};

TEST_F(SplashShotTest, EachKindThrowsShrinkingTrailsWithinItsSpread) {
  const PVector3 from(1, 2, 3);
  for (const char* kind : {"blood", "oil", "alien"}) {
    SCOPED_TRACE(kind);
    m_particles.ClearAll();
    m_scene.Load(std::string("splash ") + kind + " drop;second;1;0.5;0.9;40;none\n");
    // One trail at a time, so that its splashes can be told in order; a
    // trail may be empty (its length is random), so several are thrown.
    int thrown = 0;
    for (int launch = 0; launch < 12; ++launch) {
      m_particles.ClearAll();
      m_scene.weapons.CreateShot("splash", from, {0, 4, 0}, -1, {}, 0);
      m_scene.Frame();
      thrown += int(Splashes().size());
      float previousDistance = 0;
      float previousSize = 1e9f;
      for (const CPParticle& splash : Splashes()) {
        const PVector3 away = splash.position - from;
        const float distance = Vec3Length(away);
        // Along a line on the launch height, no more than 20 degrees off the
        // launch direction (+y), no farther than the longest trail (5) plus a
        // step.
        EXPECT_FLOAT_EQ(splash.position.z, 3);
        ASSERT_GT(distance, 0);
        EXPECT_LE(std::acos(std::min(away.y / distance, 1.0f)), 20 * kPi / 180 + 1e-3f);
        EXPECT_LE(distance, 5 + 0.9f + 1e-3f);
        EXPECT_GT(distance, previousDistance);
        // Shrinking from at most the largest size factor towards 0.
        EXPECT_GT(splash.size, 0);
        EXPECT_LT(splash.size, previousSize);
        EXPECT_LE(splash.size, 0.9f);
        previousDistance = distance;
        previousSize = splash.size;
        // Lying 20 to 25 s, falling, fading, turned by a whole number of
        // quarter cells and a random angle.
        EXPECT_GE(splash.lifetime, 20);
        EXPECT_LE(splash.lifetime, 25);
        EXPECT_FLOAT_EQ(splash.acceleration.z, -9);
        EXPECT_TRUE(splash.fade);
        EXPECT_EQ(splash.velocity.x, std::floor(splash.velocity.x));
        EXPECT_GE(splash.velocity.x, 0);
        EXPECT_LE(splash.velocity.x, 3);
        EXPECT_GE(splash.velocity.z, 0);
        EXPECT_LE(splash.velocity.z, 2 * kPi + 1e-4f);
      }
      EXPECT_TRUE(Splashes("second").empty());
    }
    EXPECT_GT(thrown, 12) << "the trails hold several splashes each";
    EXPECT_TRUE(m_scene.weapons.GetLiveShots().empty());
  }
}

TEST_F(SplashShotTest, ItsRandomNumbersAreDrawnOneByOneInTheOrderOfItsRules) {
  m_scene.Load("splash blood drop;second;1;0.5;0.9;40;none\n");
  // A trail's lifetime, size, turn and length, then for its first splash
  // the step, the variant and the angle.
  const std::vector<int> draws = RandomDraws(12345, 7);
  m_scene.weapons.CreateShot("splash", {}, {0, 1, 0}, -1, {}, 0);
  ASSERT_FALSE(Splashes().empty());
  const CPParticle& first = Splashes().front();
  EXPECT_FLOAT_EQ(first.lifetime, 20 + 5 * Fraction(draws[0]));
  EXPECT_EQ(first.velocity.x, float(draws[5] % 4));
  EXPECT_FLOAT_EQ(first.velocity.z, Fraction(draws[6]) * 2 * kPi);
}

TEST_F(SplashShotTest, ALineOfItsSixParametersHasNoSoundAndASeventhNamesIt) {
  m_scene.Load(
      "quiet blood drop;second;2;0.5;0.9;40\n"
      "loud blood drop;second;2;0.5;0.9;40;splash.wav\n");
  for (const char* name : {"quiet", "loud"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(m_scene.weapons.FindPool(name), nullptr) << m_scene.log.Text();
    const CPShot* prototype = m_scene.weapons.FindPool(name)->front().Get();
    EXPECT_EQ(prototype->GetSoundFile(), std::string(name) == "loud" ? "splash.wav" : "");
    m_particles.ClearAll();
    m_scene.weapons.CreateShot(name, {}, {1, 0, 0}, -1, {}, 0);
    for (int i = 0; i < 20 && Splashes().empty(); ++i) {
      m_scene.weapons.CreateShot(name, {}, {1, 0, 0}, -1, {}, 0);
    }
    EXPECT_FALSE(Splashes().empty());
  }
}

TEST_F(SplashShotTest, ZeroLongStepsStillEndAndAFullCircleFansAllRound) {
  m_scene.Load(
      "zero oil drop;second;20;0;0;90;none\n"
      "fan oil drop;second;20;0.5;1;360;none\n");
  // The largest size 0 makes every step zero long: each trail ends all the
  // same, after at most 500 of its shortest steps.
  m_scene.weapons.CreateShot("zero", {}, {1, 0, 0}, -1, {}, 0);
  EXPECT_GT(Splashes().size(), 20u);
  EXPECT_LE(Splashes().size(), 20u * 501);

  // The full circle throws trails to both sides of the launch direction and
  // behind it.
  m_particles.ClearAll();
  m_scene.weapons.CreateShot("fan", {}, {1, 0, 0}, -1, {}, 0);
  bool left = false, right = false, behind = false;
  for (const CPParticle& splash : Splashes()) {
    left = left || splash.position.y > 0.1f;
    right = right || splash.position.y < -0.1f;
    behind = behind || splash.position.x < -0.1f;
  }
  EXPECT_TRUE(left && right && behind);
}

}  // namespace

// A splash counts as struck only when it threw splashes: not for a type the
// particles do not know.
TEST_F(SplashShotTest, ASplashStrikesOnlyWhenItsSplashesAreEmitted) {
  for (const char* type : {"drop", "nothing"}) {
    SCOPED_TRACE(type);
    m_particles.ClearAll();
    CPEventCounts::Start("counts.txt");
    const std::string name = std::string("splash_") + type;
    m_scene.Load(name + " blood " + type + ";second;6;0.5;0.9;40;none\n");
    m_scene.weapons.CreateShot(name, {1, 2, 3}, {0, 4, 0}, -1, {}, 0);
    std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
    CPEventCounts::Finish();
    EXPECT_EQ(counts["launched.blood"], 1);
    EXPECT_EQ(counts["struck.blood"], std::string(type) == "drop" ? 1 : 0);
  }
}
