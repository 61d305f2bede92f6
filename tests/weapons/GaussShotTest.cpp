// The gauss beam: it grows with a slow tail, pierces what it meets (each
// object once, even from inside its box), marks the end of its range, and
// shrinks away at the tail's pace; what it hits depends on its side.
#include <gtest/gtest.h>

#include <string>

#include "ShotScene.h"
#include "weapons/PGaussShot.h"
#include "weapons/PSimpleShot.h"

namespace {

// Speed 100, damage 7, half width 0.2; its impact "mark" is a simple shot
// that stays where it was launched.
std::string GaussLines(const std::string& side = "player") {
  return "beam gauss " + side + ";100;7;0.2;g.tga;a.fx;25;mark;none\n" +
         "mark simple mark.rdf;player;0;0;;none\n";
}

CPGaussShot* Fire(ShotScene& scene, const PVector3& from, const PVector3& along = {1, 0, 0}) {
  scene.weapons.CreateShot("beam", from, along, -1, {}, 0);
  return dynamic_cast<CPGaussShot*>(scene.weapons.GetLiveShots().back().Get());
}

int Marks(const ShotScene& scene) {
  int count = 0;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    count += shot->GetPrototypeName() == "mark";
  }
  return count;
}

TEST(GaussShotTest, ItGrowsItsRangeMarksTheEndAndShrinksAtTheTailsPace) {
  ShotScene scene;
  scene.Load(GaussLines());
  CPGaussShot* beam = Fire(scene, {0, 0, 1});
  scene.Frame(0.1f);
  ExpectNear(beam->GetHead(), {10, 0, 1});
  ExpectNear(beam->GetTail(), {0.5f, 0, 1});
  for (int i = 0; i < 14; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_EQ(beam->GetState(), CPTrasserShot::kFlying);
  scene.Frame(0.1f);
  EXPECT_EQ(beam->GetState(), CPTrasserShot::kFading);
  EXPECT_FLOAT_EQ(beam->GetFadeLength(), 160 - 8);
  const CPSimpleShot* mark = LiveShotNamed<CPSimpleShot>(scene, "mark");
  ASSERT_NE(mark, nullptr);
  ExpectNear(mark->GetPosition(), {160, 0, 1});
  ExpectNear(mark->GetLaunchDirection(), {0, 0, 1});
  // The tail closes the 152 units at 5 a second.
  int frames = 0;
  while (IsLive(scene, beam) && frames < 1000) {
    scene.Frame(0.1f);
    ++frames;
  }
  EXPECT_NEAR(frames, 304, 1);
  EXPECT_TRUE(scene.TakeCommands().empty());
}

TEST(GaussShotTest, ItPiercesAndDamagesEachObjectInItsWayOnce) {
  ShotScene scene;
  scene.Load(GaussLines());
  scene.Box("first", {5, 0, 0}, {0.5f, 2, 2});
  scene.Box("second", {25, 0, 0}, {0.5f, 2, 2});
  CPGaussShot* beam = Fire(scene, {});
  // The first wall's face at 4.5 in the first frame; the head goes on from
  // 4.51, through the wall, and meets the second wall's face at 24.5.
  scene.Frame(0.1f);
  EXPECT_NEAR(beam->GetHead().x, 4.51f, 1e-4f);
  EXPECT_EQ(scene.TakeCommands(), std::vector<std::string>{"damage(7.00)"});
  ASSERT_EQ(Marks(scene), 1);
  ExpectNear(LiveShotNamed<CPSimpleShot>(scene, "mark")->GetLaunchDirection(), {-1, 0, 0});
  for (int i = 0; i < 5; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_EQ(scene.TakeCommands(), std::vector<std::string>{"damage(7.00)"});
  EXPECT_EQ(Marks(scene), 2);
  EXPECT_GT(beam->GetHead().x, 25.5f);
  EXPECT_EQ(beam->GetState(), CPTrasserShot::kFlying);
}

TEST(GaussShotTest, ABeamStartedInsideABoxDamagesItOnceAndGoesOn) {
  ShotScene scene;
  scene.Load(GaussLines());
  scene.Box("crate", {0, 0, 0}, {3, 3, 3});
  CPGaussShot* beam = Fire(scene, {});
  for (int i = 0; i < 10; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_EQ(scene.TakeCommands(), std::vector<std::string>{"damage(7.00)"});
  EXPECT_EQ(Marks(scene), 1);
  // The inside hit learns no face: its impact points back along the beam.
  ExpectNear(LiveShotNamed<CPSimpleShot>(scene, "mark")->GetLaunchDirection(), {-1, 0, 0});
  EXPECT_GT(beam->GetHead().x, 80);
  // Relaunched from its pool, it hits the same crate again.
  while (IsLive(scene, beam)) {
    scene.Frame(1);
  }
  EXPECT_EQ(Fire(scene, {}), beam);
  scene.Frame(0.1f);
  EXPECT_EQ(scene.TakeCommands(), std::vector<std::string>{"damage(7.00)"});
}

TEST(GaussShotTest, ABeamStartedInsideOverlappingBoxesDamagesEachOnceAndGoesOn) {
  ShotScene scene;
  scene.Load(GaussLines());
  scene.Box("crate", {0, 0, 0}, {3, 3, 3});
  scene.Box("barrel", {1, 0, 0}, {3, 3, 3});
  CPGaussShot* beam = Fire(scene, {});
  for (int i = 0; i < 10; ++i) {
    scene.Frame(0.1f);
  }
  EXPECT_EQ(scene.TakeCommands(), (std::vector<std::string>{"damage(7.00)", "damage(7.00)"}));
  EXPECT_EQ(Marks(scene), 2);
  EXPECT_GT(beam->GetHead().x, 80);
}

TEST(GaussShotTest, WhatItHitsDependsOnItsSide) {
  for (const char* side : {"player", "enemy"}) {
    SCOPED_TRACE(side);
    ShotScene scene;
    scene.Load(GaussLines(side));
    scene.level.player = scene.Box("car", {5, 0, 0}, {0.5f, 1, 1}, false);
    Fire(scene, {});
    scene.Frame(0.1f);
    EXPECT_EQ(scene.TakeCommands().size(), std::string(side) == "enemy" ? 1u : 0u);
  }
}

}  // namespace
