// The sparks: a burst into a cone about the launch direction, with the
// spread of speed and lifetime, the fall and the fade flag, each spark's
// flight as the game's random draws give it to the bit, and a shot that ends
// at its first update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ShotScene.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "particles/PParticleType.h"
#include "particles/PParticlesManager.h"
#include "platform/Random.h"
#include "support/TempDir.h"
#include "weapons/PSparksShot.h"

namespace {

class SparksShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SRand(11);
    TempDir::WriteFile("Data/particles.dat", "spark spark.tga a.fx 1 1 0 0 2\n");
    TempDir::WriteFile("Data/spots.dat", "");
    TempDir::WriteFile("Data/particlesystems.dat", "");
    TempDir::WriteFile("Data/flames.dat", "");
    ASSERT_TRUE(m_particles.Start()) << m_scene.log.Text();
  }
  void TearDown() override { m_particles.ClearAll(); }

  // 50 sparks of size 0.2 at speed 6 for 0.5 s, in a cone of the half angle.
  void Burst(const std::string& cone, const PVector3& along, const char* fade = "1") {
    m_scene.Load("burst sparks spark;50;0.2;6;" + cone + ";" + fade + ";0.5;none\n");
    m_scene.weapons.CreateShot("burst", {1, 2, 3}, along, -1, {}, 0);
  }
  CPParticleList& Sparks() { return m_particles.FindType("spark")->GetParticles(); }

  ShotScene m_scene;
  CPParticlesManager m_particles;
};

TEST_F(SparksShotTest, TheSparksFlyIntoTheConeAboutTheDirection) {
  struct Case {
    const char* cone;
    PVector3 along;
  };
  for (const Case& c : {Case{"30", {1, 0, 0}}, Case{"30", {0, 0, -4}}, Case{"0", {0, 3, 3}},
                        Case{"90", {0, 0, 1}}}) {
    SCOPED_TRACE(std::string(c.cone) + " degrees");
    m_particles.ClearAll();
    Burst(c.cone, c.along);
    ASSERT_EQ(Sparks().size(), 50u);
    const PVector3 n = Vec3Normalize(c.along);
    const float cone = std::stof(c.cone) * kPi / 180;
    for (const CPParticle& spark : Sparks()) {
      const float speed = Vec3Length(spark.velocity);
      EXPECT_GE(speed, 6 - 1e-3f);
      EXPECT_LE(speed, 6 * 1.4f + 1e-3f);
      EXPECT_LE(std::acos(std::clamp(Vec3Dot(spark.velocity / speed, n), -1.0f, 1.0f)),
                cone + 1e-3f);
      EXPECT_GE(spark.lifetime, 0.5f - 1e-4f);
      EXPECT_LE(spark.lifetime, 0.7f + 1e-4f);
      EXPECT_FLOAT_EQ(spark.acceleration.z, -9);
      EXPECT_FLOAT_EQ(spark.position.x, 1);
      EXPECT_TRUE(spark.fade);
    }
  }
}

// Each spark's velocity and lifetime from its four draws (a whole degree of
// yaw, the pitch within the cone, the speed and the lifetime spreads), the
// cone turned onto the direction, to the bit; enough sparks for every degree.
TEST_F(SparksShotTest, EachSparkFliesAsItsDrawsSayToTheBit) {
  constexpr int kSparks = 2000;
  constexpr float kDegree = kPi / 180;
  for (const PVector3& along :
       {PVector3(1, 0, 0), PVector3(0.3f, -0.5f, 0.8f), PVector3(0, 0, -2), PVector3(0, 0, 1)}) {
    SCOPED_TRACE(testing::Message() << along.x << " " << along.y << " " << along.z);
    m_particles.ClearAll();
    const std::vector<int> draws = RandomDraws(29, 4 * kSparks);
    m_scene.Load("wide sparks spark;" + std::to_string(kSparks) + ";0.2;6;35;1;0.5;none\n");
    m_scene.weapons.CreateShot("wide", {1, 2, 3}, along, -1, {}, 0);
    ASSERT_EQ(Sparks().size(), size_t(kSparks));
    const PVector3 n = Vec3Normalize(along);
    const PVector3 axis(-n.y, n.x, 0);
    const PMatrix turn = Vec3LengthSq(axis) > 1e-12f ? MatrixRotationAxis(axis, SafeAcos(n.z))
                         : n.z < 0                   ? MatrixRotationAxis(PVector3(1, 0, 0), kPi)
                                                     : PMatrix::Identity();
    size_t next = 0;
    int mismatches = 0;
    for (const CPParticle& spark : Sparks()) {
      const float yaw = float(draws[next++] % 360) * kDegree;
      const float pitch = Fraction(draws[next++]) * 35 * kDegree;
      const float speed = (1 + 0.4f * Fraction(draws[next++])) * 6;
      const float lifetime = (1 + 0.4f * Fraction(draws[next++])) * 0.5f;
      const PVector3 v(std::cos(yaw) * std::sin(pitch), std::sin(yaw) * std::sin(pitch),
                       std::cos(pitch));
      const PVector3 velocity = Vec3TransformCoord(v * speed, turn);
      mismatches += std::memcmp(&velocity, &spark.velocity, sizeof velocity) != 0 ||
                    std::memcmp(&lifetime, &spark.lifetime, sizeof lifetime) != 0;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// A type that fills up during a burst drops the rest of it, and a full one
// the whole burst, while the sparks go on drawing their numbers: what comes
// after draws what it would have drawn with room for all.
TEST_F(SparksShotTest, AFullTypeDropsTheRestOfTheBurstButNotItsDraws) {
  const auto twoBursts = [&](int drawLimit) {
    m_particles.ClearAll();
    m_particles.FindType("spark")->SetDrawLimit(drawLimit);
    SRand(7);
    std::vector<int> after;
    for (int i = 0; i < 2; ++i) {
      Burst("30", {1, 0, 0});
      after.push_back(Rand());
    }
    return after;
  };
  const std::vector<int> roomy = twoBursts(100);
  ASSERT_EQ(Sparks().size(), 100u);
  const CPParticle first = Sparks().front();
  // Half the first burst; the first alone, the second dropped whole.
  for (const int drawLimit : {25, 50}) {
    SCOPED_TRACE(drawLimit);
    EXPECT_EQ(twoBursts(drawLimit), roomy);
    ASSERT_EQ(Sparks().size(), size_t(drawLimit));
    EXPECT_EQ(std::memcmp(&Sparks().front().velocity, &first.velocity, sizeof first.velocity), 0);
  }
}

TEST_F(SparksShotTest, TheShotEndsAtItsFirstUpdateAndTheFadeFlagIsItsParameter) {
  Burst("30", {1, 0, 0}, "0");
  EXPECT_EQ(m_scene.weapons.GetLiveShots().size(), 1u);
  for (const CPParticle& spark : Sparks()) {
    EXPECT_FALSE(spark.fade);
  }
  m_scene.Frame();
  EXPECT_TRUE(m_scene.weapons.GetLiveShots().empty());
  EXPECT_EQ(m_scene.weapons.FindPool("burst")->size(), 2u);
}

}  // namespace

// A burst counts as struck only when sparks were emitted: not for a type the
// particles do not know, nor once its type is full.
TEST_F(SparksShotTest, ABurstStrikesOnlyWhenItsSparksAreEmitted) {
  for (const char* type : {"spark", "nothing"}) {
    SCOPED_TRACE(type);
    m_particles.ClearAll();
    m_particles.FindType("spark")->SetDrawLimit(50);
    CPEventCounts::Start("counts.txt");
    const std::string name = std::string("burst_") + type;
    m_scene.Load(name + " sparks " + type + ";50;0.2;6;30;1;0.5;none\n");
    m_scene.weapons.CreateShot(name, {1, 2, 3}, {1, 0, 0}, -1, {}, 0);
    m_scene.weapons.CreateShot(name, {1, 2, 3}, {1, 0, 0}, -1, {}, 0);
    std::map<std::string, int64_t> counts = CPEventCounts::Snapshot();
    CPEventCounts::Finish();
    EXPECT_EQ(counts["launched.sparks"], 2);
    EXPECT_EQ(counts["struck.sparks"], std::string(type) == "spark" ? 1 : 0);
  }
}
