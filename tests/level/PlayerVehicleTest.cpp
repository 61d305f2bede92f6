// The level with the game's player factory: the player's car is the demo
// car as a driven vehicle, dropped onto the fixture level's road, stepped by
// the level and followed by the chase camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "LevelFixture.h"
#include "level/PVehicleFactory.h"
#include "support/BuildPaths.h"
#include "vehicles/PCar.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

using namespace levelfixture;

namespace {

class PlayerVehicleTest : public LevelTestBase {
 protected:
  void SetUp() override {
    LevelTestBase::SetUp();
    g_Settings.weight_div = 1;
    // The demo car, its shadow and its description replace the fixture's
    // stand-in car.
    CopyDemoCar(BuiltGameDir());
    CPLevel::SetPlayerFactory(&m_factory);
  }
  void TearDown() override {
    LevelTestBase::TearDown();
    CPLevel::SetPlayerFactory(nullptr);
  }

  // Frames of 1/60 s: the level's step (which drives the car), then the
  // physics world, as the kernel orders them.
  void Run(CPLevel* level, float seconds) {
    g_FrameTime = 1.0f / 60;
    for (int i = 0; i < int(seconds * 60); ++i) {
      m_clock.AdvanceMilliseconds(17);
      ++g_FrameCount;
      m_physics.Update();
      level->Update();
    }
  }

  CPGameData m_gameData;
  CPVehiclePlayerFactory m_factory;
};

}  // namespace

TEST_F(PlayerVehicleTest, ThePlayerIsADrivenVehicleOnTheRoad) {
  CPLevel* level = CPLevel::Create();
  WriteLevel("fixture", EveryKind());
  ASSERT_TRUE(level->Load("fixture")) << m_log.Text();
  level->Start();
  auto* vehicle = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(vehicle->GetModelName(), "car");
  EXPECT_TRUE(vehicle->GetFlags() & kVehiclePlayer);
  ASSERT_NE(vehicle->GetCar(), nullptr);
  EXPECT_TRUE(vehicle->GetCar()->IsPlayer());
  EXPECT_NE(vehicle->GetShadow(), nullptr);

  // Dropped 10 m above the start, it settles on the road.
  Run(level, 4);
  const PVector3 rest = vehicle->GetPosition();
  EXPECT_NEAR(rest.x, 10, 0.5f);
  EXPECT_NEAR(rest.y, 20, 0.5f);
  EXPECT_GT(rest.z, -0.1f);
  EXPECT_LT(rest.z, 1.5f);
  EXPECT_LT(vehicle->GetTilt(), 0.2f);

  // Full throttle drives it forward; the level reads its speed and the
  // chase camera's focus follows it.
  vehicle->SetDriveInput(1, 0);
  Run(level, 3);
  const PVector3 moved = vehicle->GetPosition() - rest;
  EXPECT_GT(Vec3Length(moved), 5) << moved.x << " " << moved.y;
  EXPECT_GT(level->GetPlayerSpeed(), 1);
  EXPECT_LT(vehicle->GetPosition().z, 1.5f);
  const PVector3 eye = level->GetCameraObject()->GetViewCamera()->GetEye();
  EXPECT_LT(Vec3Length(eye - vehicle->GetPosition()), 20);
  // The motion blur reads the moving car's velocity; without a level, nothing.
  PVector4 forward;
  ASSERT_TRUE(PlayerCarForward(&forward));
  EXPECT_GT(std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z), 1);
  CPLevel::Destroy();
  EXPECT_FALSE(PlayerCarForward(&forward));
}

TEST_F(PlayerVehicleTest, TheCarMeetsAWallOfTheSceneryWhicheverTreeDrawsIt) {
  // A massless 3 m block of scenery 15 m ahead of the start, across the
  // car's way: the car driven at it stops there, on the road, also when the
  // quadtree draws the scenery (which once left its bodies out of the
  // physics world, so the car drove through).
  WriteModel("block.rdf", "mesh = block.p3d\n");
  WriteMesh("block.p3d", BoxModel("block", 3, 0));
  levelgen::LevelFile file = EveryKind();
  file.objects.push_back(Record("block", 25, 20, 0));
  WriteLevel("fixture", file);
  for (int quadlevels : {0, 4}) {
    SCOPED_TRACE(quadlevels);
    g_Settings.quadlevels = quadlevels;
    CPLevel* level = CPLevel::Create();
    ASSERT_TRUE(level->Load("fixture")) << m_log.Text();
    EXPECT_EQ(level->GetQuadTree() != nullptr, quadlevels > 0);
    level->Start();
    auto* vehicle = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
    ASSERT_NE(vehicle, nullptr);
    Run(level, 4);
    ASSERT_NEAR(vehicle->GetPosition().x, 10, 0.5f) << "settled at the start";
    vehicle->SetDriveInput(1, 0);
    Run(level, 4);
    const PVector3 end = vehicle->GetPosition();
    EXPECT_GT(end.x, 18) << "it drove up to the block";
    EXPECT_LT(end.x, 23.5f) << "and stopped at its near face (x 23.5)";
    EXPECT_GT(end.z, -0.5f);
    EXPECT_LT(end.z, 1.5f) << "on the road";
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
}
