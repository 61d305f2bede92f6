// The sparks: a burst into a cone about the launch direction, with the
// spread of speed and lifetime, the fall and the fade flag, and a shot that
// ends at its first update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ShotScene.h"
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
