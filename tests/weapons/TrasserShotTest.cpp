// The tracer: its flight and range, what it hits by side, the push, the
// damage and the impact shot of a hit, the fading, and the streak it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Render/PRenderObject.h"
#include "ShotScene.h"
#include "vehicles/PPhysics.h"
#include "weapons/PTrasserShot.h"
#include "world/PPhysicData.h"

namespace {

const CPTrasserShot* TracerMark(const ShotScene& scene) {
  return LiveShotNamed<CPTrasserShot>(scene, "mark");
}

// Speed 100, damage 5, half width 0.2, impulse factor 40. Its impact "mark"
// (with the impact "mark" given) barely moves, so where and along what it was
// launched can be read off it.
std::string TracerLines(const std::string& side = "player", const std::string& impact = "none") {
  return "bullet trasser " + side + ";100;5;0.2;t.tga;a.fx;25;" + impact + ";40;none\n" +
         "mark trasser player;0.001;0;0.1;t.tga;a.fx;25;none;0;none\n";
}

// The damage sent to the objects' script, without the impact marker's: it
// starts on the face that was hit and may count as a hit there, of 0.
std::vector<std::string> Hits(ShotScene& scene) {
  std::vector<std::string> hits = scene.TakeCommands();
  std::erase(hits, "damage(0.00)");
  return hits;
}

CPTrasserShot* LaunchTracer(ShotScene& scene, const PVector3& from, const PVector3& along,
                            float value = -1) {
  scene.weapons.CreateShot("bullet", from, along, value, {}, 0);
  return dynamic_cast<CPTrasserShot*>(scene.weapons.GetLiveShots().back().Get());
}

// The impact shot launched so far, or null.
TEST(TrasserShotTest, WithNothingInItsWayItFliesItsRangeThenFades) {
  ShotScene scene;
  scene.Load(TracerLines("player", "mark"));
  CPTrasserShot* bullet = LaunchTracer(scene, {0, 0, 1}, {1, 0, 0});
  // Steps of 10: the tail follows at a fifth of the head's pace.
  scene.Frame(0.1f);
  ExpectNear(bullet->GetHead(), {10, 0, 1});
  ExpectNear(bullet->GetTail(), {2, 0, 1});
  for (int i = 0; i < 14; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_EQ(bullet->GetState(), CPTrasserShot::kFlying);
  EXPECT_EQ(TracerMark(scene), nullptr);
  // Past 150 units: the impact shot in mid-air, pointing up, and the fading.
  scene.Frame(0.1f);
  EXPECT_EQ(bullet->GetState(), CPTrasserShot::kFading);
  EXPECT_FLOAT_EQ(bullet->GetFadeLength(), 160 - 32);
  const CPTrasserShot* mark = TracerMark(scene);
  ASSERT_NE(mark, nullptr);
  ExpectNear(mark->GetTail(), {160, 0, 1});
  ExpectNear(mark->GetLaunchDirection(), {0, 0, 1});
  // The tail closes in at 0.2 x speed: 128 units take 6.4 s.
  int frames = 0;
  while (scene.weapons.GetLiveShots().front().Get() == bullet && frames < 1000) {
    scene.Frame(0.1f);
    ++frames;
  }
  EXPECT_EQ(frames, 64);
  EXPECT_EQ(scene.weapons.FindPool("bullet")->back().Get(), bullet);
}

TEST(TrasserShotTest, AHitPushesAndDamagesTheObjectAndLaunchesTheImpactAlongTheFace) {
  ShotScene scene;
  scene.Load(TracerLines("player", "mark"));
  CPPhysics physics;
  physics.SetSimulatorFactory(
      [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
  physics.Init();
  CPGameObject* crate = scene.Box("crate", {4, 0, 1}, {0.5f, 0.5f, 0.5f});
  auto* data = new CPPhysicData(crate);
  crate->SetPhysicData(data);
  data->SetBox(1, 1, 1, 40);
  data->AddBox({}, {}, 1, 1, 1, 40);
  data->Attach(0);
  ASSERT_NE(data->GetRigidBody(), 0u);

  CPTrasserShot* bullet = LaunchTracer(scene, {0, 0, 1}, {1, 0, 0});
  scene.Frame(0.1f);
  // Hit at 3.5 in the first update: the fade length is 0.8 of it.
  EXPECT_EQ(bullet->GetState(), CPTrasserShot::kFading);
  EXPECT_FLOAT_EQ(bullet->GetHeadTravelled(), 3.5f);
  EXPECT_FLOAT_EQ(bullet->GetFadeLength(), 0.8f * 3.5f);
  ExpectNear(bullet->GetHead(), {3.5f, 0, 1});
  EXPECT_EQ(Hits(scene), std::vector<std::string>{"damage(5.00)"});
  const CPTrasserShot* mark = TracerMark(scene);
  ASSERT_NE(mark, nullptr);
  ExpectNear(mark->GetTail(), {3.5f, 0, 1});
  ExpectNear(mark->GetLaunchDirection(), {-1, 0, 0});
  // The push: the direction times the impulse factor, 40, on 40 kg.
  const PVector3 velocity = physics.GetSimulator()->GetVelocity(data->GetRigidBody());
  EXPECT_NEAR(velocity.x, 1, 0.05f);
  // It fades and finishes; nothing more is hit or sent.
  for (int i = 0; i < 10; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_TRUE(Hits(scene).empty());
  EXPECT_EQ(scene.weapons.FindPool("bullet")->size(), 2u);
  crate->SetPhysicData(nullptr);
  physics.Shutdown();
}

TEST(TrasserShotTest, WhatATracerHitsDependsOnItsSide) {
  struct Case {
    const char* side;
    bool hitsThePlayer;
  };
  for (const Case& c : {Case{"player", false}, Case{"enemy", true}, Case{"ally", false}}) {
    SCOPED_TRACE(c.side);
    ShotScene scene;
    scene.Load(TracerLines(c.side));
    scene.level.player = scene.Box("car", {5, 0, 0}, {1, 1, 1}, false);
    scene.Box("wall", {20, 0, 0}, {1, 5, 5});
    CPTrasserShot* bullet = LaunchTracer(scene, {}, {1, 0, 0});
    scene.Frame(0.5f);
    EXPECT_FLOAT_EQ(bullet->GetHeadTravelled(), c.hitsThePlayer ? 4 : 19);
    EXPECT_EQ(scene.TakeCommands().size(), 1u);
  }
}

TEST(TrasserShotTest, TheDamageIsTheLaunchValueWhenNotNegativeElseTheParameter) {
  ShotScene scene;
  scene.Load(TracerLines());
  scene.Box("wall", {3, 0, 0}, {1, 5, 5});
  struct Case {
    float value;
    const char* command;
  };
  // The third launch reuses the shot of the second: the value of one flight
  // does not stay for the next.
  for (const Case& c : {Case{9, "damage(9.00)"}, Case{0, "damage(0.00)"}, Case{-1, "damage(5.00)"},
                        Case{-0.5f, "damage(5.00)"}}) {
    SCOPED_TRACE(c.value);
    LaunchTracer(scene, {}, {1, 0, 0}, c.value);
    scene.Frame(0.1f);
    EXPECT_EQ(scene.TakeCommands(), std::vector<std::string>{c.command});
    for (int i = 0; i < 10; ++i) {
      scene.Frame(0.1f);
    }
  }
}

TEST(TrasserShotTest, AHitAtDistanceZeroFadesAtOnceWithoutDividingByZero) {
  ShotScene scene;
  scene.Load(TracerLines());
  scene.Box("wall", {0, 0, 0}, {1, 1, 1});
  CPTrasserShot* bullet = LaunchTracer(scene, {}, {1, 0, 0});
  scene.Frame(0.1f);
  EXPECT_EQ(bullet->GetState(), CPTrasserShot::kFading);
  EXPECT_FLOAT_EQ(bullet->GetFadeLength(), 0);
  for (const CPVertex& v : bullet->GetStreak()->GetWorldVertices()) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.tu0));
  }
  scene.Frame(0.1f);
  EXPECT_EQ(scene.weapons.FindPool("bullet")->back().Get(), bullet);
}

TEST(TrasserShotTest, ADirectionOfAnyLengthFliesAtTheTracersSpeed) {
  for (const PVector3& along : {PVector3(10, 0, 0), PVector3(0.01f, 0, 0)}) {
    ShotScene scene;
    scene.Load(TracerLines());
    CPTrasserShot* bullet = LaunchTracer(scene, {}, along);
    scene.Frame(0.1f);
    ExpectNear(bullet->GetHead(), {10, 0, 0});
  }
  // No direction at all: it stays where it is, covers its range in time and
  // ends like any other.
  ShotScene scene;
  scene.Load(TracerLines());
  CPTrasserShot* bullet = LaunchTracer(scene, {1, 2, 3}, {});
  for (int i = 0; i < 16; ++i) {
    scene.Frame(0.1f);
  }
  ExpectNear(bullet->GetHead(), {1, 2, 3});
  EXPECT_EQ(bullet->GetState(), CPTrasserShot::kFading);
}

TEST(TrasserShotTest, TheStreakFacesTheViewerAndFadesFromTheHead) {
  ShotScene scene;
  scene.Load(TracerLines());
  scene.level.eye = PVector3(5, -20, 0);
  CPTrasserShot* bullet = LaunchTracer(scene, {}, {1, 0, 0});
  scene.Frame(0.1f);
  const std::vector<CPVertex>& v = bullet->GetStreak()->GetWorldVertices();
  ASSERT_EQ(v.size(), 4u);
  // Tail at 0 and 3, head at 1 and 2, spread across the line of sight (z
  // here) by the half width.
  ExpectNear({v[0].x, v[0].y, v[0].z}, {2, 0, -0.2f});
  ExpectNear({v[1].x, v[1].y, v[1].z}, {10, 0, -0.2f});
  ExpectNear({v[2].x, v[2].y, v[2].z}, {10, 0, 0.2f});
  ExpectNear({v[3].x, v[3].y, v[3].z}, {2, 0, 0.2f});
  EXPECT_FLOAT_EQ(v[1].tu0, 1);
  EXPECT_FLOAT_EQ(v[0].tu0, 0);
  EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(bullet->GetStreak()->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  // While fading the head's texture coordinate is what is left of the streak.
  for (int i = 0; i < 15; ++i) {
    scene.Frame(0.1f);
  }
  scene.Frame(0.1f);
  const float ratio =
      (bullet->GetHeadTravelled() - bullet->GetTailTravelled()) / bullet->GetFadeLength();
  EXPECT_FLOAT_EQ(v[1].tu0, ratio);
  EXPECT_FLOAT_EQ(v[2].tu0, ratio);
  EXPECT_LT(ratio, 1);
}

TEST(TrasserShotTest, WithoutALevelItHitsNothing) {
  ShotScene scene;
  scene.Load(TracerLines("player", "mark"));
  SetShotLevel(nullptr);
  CPTrasserShot* bullet = LaunchTracer(scene, {}, {1, 0, 0});
  for (int i = 0; i < 16; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_EQ(bullet->GetState(), CPTrasserShot::kFading);
  EXPECT_NE(TracerMark(scene), nullptr);
}

}  // namespace
