// The demo levels from the built game directory with the demo car as the
// player's vehicle, driven by the level's step and the physics world on the
// null device, as a player drives it: held in reverse from the start of
// "level1", the car stays on the world (a wall stands behind the start line)
// and the chase camera never looks from under the ground; every level's
// mission leads from the start to its finish.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "level/PVehicleFactory.h"
#include "platform/physics/PhysicsKit.h"
#include "profile/PProfile.h"
#include "support/BuildPaths.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

namespace {

// The frame rate the level runs at: the physics world steps in fixed steps,
// but a long frame feeds it many at once between the car's own updates.
class DemoLevelDriveTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_Settings.weight_div = 1;
    g_FrameTime = 0;
    std::filesystem::current_path(BuiltGameDir());
    CPLevel::ResetObstaclePasses();
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
    CPLevel::SetPlayerFactory(&m_factory);
    // The demo car, as the game's main script names it (without a name the
    // level makes a car of the model "car.rdf", which the demo lacks: a
    // stand-in box that somersaults under full throttle).
    m_profile.SetPlayerCarName("gaz_3110_main");
  }
  void TearDown() override {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    m_physics.Shutdown();
    CPLevel::SetPlayerFactory(nullptr);
    g_FrameTime = 0;
    g_Settings = CPSettings();
    std::filesystem::current_path(m_start);
  }

  // One frame at the test's rate: the physics world, then the level's step
  // (which drives the car and the camera), as the kernel orders them.
  void Frame(CPLevel* level) {
    g_FrameTime = 1.0f / float(GetParam());
    m_clock.AdvanceMilliseconds(1000 / GetParam());
    ++g_FrameCount;
    m_physics.Update();
    level->Update();
  }
  // Frames for the seconds of game time given.
  int Frames(float seconds) const { return int(seconds * float(GetParam())); }

  // Reverse held for 40 s of game time from wherever the car is: long
  // enough to cross the whole road backwards.
  void ReverseHeld(CPLevel& level, CPVehicle& vehicle, const PVector3& start);

  // The eye of the chase camera against the terrain under it.
  void ExpectEyeAboveTheGround(const CPLevel& level, float seconds) {
    const PVector3 eye = level.GetCameraObject()->GetViewCamera()->GetEye();
    float ground = 0;
    if (m_physics.FindTerrainHeight(eye.x, eye.y, &ground)) {
      ASSERT_GE(eye.z, ground + 1.4f) << "after " << seconds << " s";
    }
  }

  std::filesystem::path m_start = std::filesystem::current_path();
  LogCapture m_log;
  FakeClock m_clock;
  CPRender m_render;
  CPObjectLoader m_loader;
  CPGameData m_gameData;
  CPProfile m_profile;
  CPPhysics m_physics;
  CPVehiclePlayerFactory m_factory;
};

}  // namespace

TEST_P(DemoLevelDriveTest, ReversingFromTheStartTheCarStaysOnTheWorld) {
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("level1")) << m_log.Text();
  level->Start();
  auto* vehicle = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(m_physics.GetPlayerCar(), vehicle);
  for (int i = 0; i < Frames(2); ++i) {
    Frame(level);
  }
  const PVector3 start = vehicle->GetPosition();
  ASSERT_LT(start.z, 1.5f) << "the car landed at the start";

  // Held in reverse for 40 s of game time: it backs off the road and
  // against the wall, and stays there (it once ran off the world's end and
  // fell, with the camera inside the ground until the restart). The same
  // from full speed: after a run of 12 s along the road it meets the wall
  // going backwards at its fastest; at 10 frames a second as well.
  for (const float runUp : {0.0f, 12.0f}) {
    SCOPED_TRACE(runUp);
    vehicle->SetDriveInput(1, 0);
    for (int i = 0; i < Frames(runUp); ++i) {
      Frame(level);
    }
    ASSERT_NO_FATAL_FAILURE(ReverseHeld(*level, *vehicle, start));
  }
}

TEST_P(DemoLevelDriveTest, DrivenIntoTheBarrelAfterTheStartTheCarBlowsItUp) {
  CPWeaponsSystem weapons;
  std::ifstream file("Data/weapons.dat", std::ios::binary);
  const std::string lines((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  weapons.LoadPrototypes(lines.data(), lines.size(), "Data\\weapons.dat");
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("level1")) << m_log.Text();
  level->Start();
  auto* vehicle = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
  ASSERT_NE(vehicle, nullptr);
  for (int i = 0; i < Frames(2); ++i) {
    Frame(level);
  }
  vehicle->SetDriveInput(1, 0);
  const CPShot* explosion = nullptr;
  for (int i = 0; i < Frames(15) && !explosion; ++i) {
    Frame(level);
    for (const auto& shot : weapons.GetLiveShots()) {
      if (shot->GetPrototypeName() == "rocket_exp4") {
        explosion = shot.Get();
      }
    }
  }
  ASSERT_NE(explosion, nullptr) << "the car reached x " << vehicle->GetPosition().x;
  EXPECT_NEAR(explosion->GetLaunchPosition().x, -525, 3);
  EXPECT_NEAR(explosion->GetLaunchPosition().y, 0, 3);
  // The barrel is hidden at once and goes from the streamed objects.
  for (int i = 0; i < 6; ++i) {
    Frame(level);
  }
  for (const auto& prop : level->GetActiveObjects()) {
    EXPECT_NE(prop->GetName(), "barrel") << "at x " << prop->GetPosition().x;
  }
}

// Driving from the start with the machine gun firing at the first barrel
// down the road: once the car is near enough for its shots to meet the
// streamed props, a tracer's hit blows the barrel up where it stands, once,
// before the car could reach it.
TEST_P(DemoLevelDriveTest, FiringFromTheStartTheCarBlowsUpTheBarrelAheadBeforeReachingIt) {
  CPWeaponsSystem weapons;
  ASSERT_TRUE(weapons.Start()) << m_log.Text();
  // The starting setup's weapons.
  m_gameData.LoadCatalogues();
  m_gameData.LoadPlayer();
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("level1")) << m_log.Text();
  level->Start();
  auto* vehicle = dynamic_cast<CPVehicle*>(level->GetPlayerObject());
  ASSERT_NE(vehicle, nullptr);
  CPGameObject* barrel = nullptr;
  // A frame as the kernel orders it: the gun script's aim (at the barrel's
  // middle), the shots, then the physics world and the level.
  const auto frame = [&] {
    level->SetWeaponPos(barrel ? barrel->GetPosition() : PVector3(-525, 0, 0), nullptr);
    g_FrameTime = 1.0f / float(GetParam());
    weapons.Update();
    Frame(level);
  };
  for (int i = 0; i < Frames(2); ++i) {
    frame();
  }
  for (const auto& prop : level->GetActiveObjects()) {
    if (prop->GetName() == "barrel" && std::fabs(prop->GetPosition().x + 525) < 1) {
      barrel = prop.Get();
    }
  }
  ASSERT_NE(barrel, nullptr) << "the barrel ahead is streamed in";
  const PVector3 stood = barrel->GetPosition();
  vehicle->SelectNextWeapon();
  ASSERT_EQ(vehicle->GetWeapons().GetName(), "mgun");
  vehicle->GetWeapons().SetTrigger(true);
  vehicle->SetDriveInput(1, 0);
  const CPShot* explosion = nullptr;
  for (int i = 0; i < Frames(10) && !explosion; ++i) {
    frame();
    for (const auto& shot : weapons.GetLiveShots()) {
      explosion = shot->GetPrototypeName() == "rocket_exp4" ? shot.Get() : explosion;
    }
  }
  ASSERT_NE(explosion, nullptr) << "the car reached x " << vehicle->GetPosition().x;
  EXPECT_LT(vehicle->GetPosition().x, stood.x - 3) << "blown up by a shot, not rammed";
  EXPECT_NEAR(explosion->GetLaunchPosition().x, stood.x, 1);
  EXPECT_NEAR(explosion->GetLaunchPosition().y, stood.y, 1);
  EXPECT_FALSE(barrel->IsVisible());

  // Shots go on hitting where it stood: it explodes no more, and goes from
  // the streamed objects.
  vehicle->SetDriveInput(0, 0);
  int explosions = 0;
  for (int i = 0; i < Frames(1); ++i) {
    frame();
    for (const auto& shot : weapons.GetLiveShots()) {
      explosions += shot->GetPrototypeName() == "rocket_exp4" && shot.Get() != explosion;
    }
  }
  EXPECT_EQ(explosions, 0);
  for (const auto& prop : level->GetActiveObjects()) {
    EXPECT_NE(prop.Get(), barrel);
  }
  weapons.ClearShots();
}

// Each demo level with its mission: the car lands at the start; the
// mission's checkpoints stand in order along the road where it is flat, the
// first ahead of the start and the last on the finish band.
TEST_P(DemoLevelDriveTest, EveryLevelLeadsOverFlatCheckpointsToItsFinish) {
  for (int number = 1; number <= 3; ++number) {
    const std::string name = "level" + std::to_string(number);
    SCOPED_TRACE(name);
    CPLevel* level = CPLevel::Create();
    ASSERT_TRUE(level->Load(name)) << m_log.Text();
    level->Start();
    CPGameObject* car = level->GetPlayerObject();
    ASSERT_NE(car, nullptr);
    for (int i = 0; i < Frames(2); ++i) {
      Frame(level);
    }
    const PVector3 start = car->GetPosition();
    float ground = 0;
    ASSERT_TRUE(m_physics.FindTerrainHeight(start.x, start.y, &ground));
    EXPECT_LT(std::fabs(start.z - ground), 1.5f) << "the car landed: " << start.z;

    m_gameData.LoadMissionInfo(name + ".txt", &level->GetNamedSources());
    const std::vector<CPMissionCheckpoint>& checkpoints = m_gameData.GetCheckpoints();
    ASSERT_GE(checkpoints.size(), 3u) << m_log.Text();
    float previous = start.x;
    for (const CPMissionCheckpoint& checkpoint : checkpoints) {
      const float x = float(checkpoint.value2);
      SCOPED_TRACE(x);
      EXPECT_GT(x, previous + 50) << "in order along the road";
      previous = x;
      float before = 0, after = 0;
      ASSERT_TRUE(m_physics.FindTerrainHeight(x - 6, 0, &before));
      ASSERT_TRUE(m_physics.FindTerrainHeight(x + 6, 0, &after));
      EXPECT_LT(std::fabs(after - before), 0.3f) << "the road is flat there";
    }
    const float finish = float(checkpoints.back().value2);
    EXPECT_GE(finish, level->GetFinishLow());
    EXPECT_LE(finish, level->GetFinishHigh());
  }
}

void DemoLevelDriveTest::ReverseHeld(CPLevel& level, CPVehicle& vehicle, const PVector3& start) {
  vehicle.SetDriveInput(-1, 0);
  float lowest = start.z;
  float westmost = start.x;
  for (int i = 0; i < Frames(40); ++i) {
    Frame(&level);
    const PVector3 at = vehicle.GetPosition();
    lowest = std::min(lowest, at.z);
    westmost = std::min(westmost, at.x);
    ASSERT_NO_FATAL_FAILURE(ExpectEyeAboveTheGround(level, float(i) / float(GetParam())));
  }
  EXPECT_GT(lowest, -2.0f);
  EXPECT_LT(westmost, start.x - 30) << "it did back off the road";
  float ground = 0;
  EXPECT_TRUE(m_physics.FindTerrainHeight(westmost, 0, &ground)) << "still over the terrain";
  const PVector3 end = vehicle.GetPosition();
  EXPECT_TRUE(m_physics.FindTerrainHeight(end.x, end.y, &ground)) << end.x << " " << end.y;
  EXPECT_LT(std::fabs(end.z - ground), 3)
      << "on the ground, not flying off, at " << end.x << " " << end.y << " " << end.z;
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, DemoLevelDriveTest, ::testing::Values(60, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "PerSecond";
                         });
