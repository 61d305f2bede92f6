// The demo's three levels from the built game directory, each with its
// mission: the level loads with the player's car, which lands at the start;
// the mission's checkpoints stand in order along the road where it is flat,
// the first ahead of the start and the last on the finish band.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "level/PLevel.h"
#include "level/PVehicleFactory.h"
#include "platform/physics/PhysicsKit.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

namespace {

class DemoLevelsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_Settings.weight_div = 1;
    g_FrameTime = 0;
    // Level files are found relative to the working directory, so it is switched to the game
    // directory here and restored from m_start in TearDown.
    std::filesystem::current_path(MUD_GAME_DIR);
    CPLevel::ResetObstaclePasses();
    // Gravity of -9.8 along z makes z the up axis for every height check below.
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
    // The player factory lets Load build the player's car; TearDown clears it again.
    CPLevel::SetPlayerFactory(&m_factory);
  }
  void TearDown() override {
    // The level goes first, then deferred deletes are flushed, before the physics world it used is
    // shut down.
    CPLevel::Destroy();
    FlushDeferredDeletes();
    m_physics.Shutdown();
    CPLevel::SetPlayerFactory(nullptr);
    g_FrameTime = 0;
    g_Settings = CPSettings();
    std::filesystem::current_path(m_start);
  }

  // Captured when the fixture is constructed, before SetUp changes the directory.
  std::filesystem::path m_start = std::filesystem::current_path();
  LogCapture m_log;
  FakeClock m_clock;
  CPRender m_render;
  CPObjectLoader m_loader;
  CPGameData m_gameData;
  CPPhysics m_physics;
  CPVehiclePlayerFactory m_factory;
};

}  // namespace

TEST_P(DemoLevelsTest, TheCarLandsAtTheStartAndTheCheckpointsLeadToTheFinish) {
  const std::string name = "level" + std::to_string(GetParam());
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load(name)) << m_log.Text();
  level->Start();
  CPGameObject* car = level->GetPlayerObject();
  ASSERT_NE(car, nullptr);
  // 120 frames of 1/60 s give the car 2 s of game time to fall and settle; physics steps before
  // the level, as the kernel orders them.
  for (int i = 0; i < 120; ++i) {
    g_FrameTime = 1.0f / 60;
    m_clock.AdvanceMilliseconds(16);
    m_physics.Update();
    level->Update();
  }
  const PVector3 start = car->GetPosition();
  float ground = 0;
  ASSERT_TRUE(m_physics.FindTerrainHeight(start.x, start.y, &ground));
  EXPECT_LT(std::fabs(start.z - ground), 1.5f) << "the car landed: " << start.z;

  // Mission names resolve through the level's named sources, so the level must be loaded first.
  m_gameData.LoadMissionInfo(name + ".txt", &level->GetNamedSources());
  const auto& checkpoints = m_gameData.GetCheckpoints();
  ASSERT_GE(checkpoints.size(), 3u) << m_log.Text();
  // Starting from the car's x, the first checkpoint must lie more than 50 ahead of the start along
  // +x.
  float previous = start.x;
  for (const CPMissionCheckpoint& checkpoint : checkpoints) {
    const float x = float(checkpoint.value2);
    SCOPED_TRACE(x);
    EXPECT_GT(x, previous + 50) << "in order along the road";
    previous = x;
    float before = 0, after = 0;
    // Heights 6 either side along y = 0 must differ by under 0.3 for the road to count as flat.
    ASSERT_TRUE(m_physics.FindTerrainHeight(x - 6, 0, &before));
    ASSERT_TRUE(m_physics.FindTerrainHeight(x + 6, 0, &after));
    EXPECT_LT(std::fabs(after - before), 0.3f) << "the road is flat there";
  }
  const float finish = float(checkpoints.back().value2);
  EXPECT_GE(finish, level->GetFinishLow());
  EXPECT_LE(finish, level->GetFinishHigh());
}

// Runs once for each of the three levels, named Level1 to Level3.
INSTANTIATE_TEST_SUITE_P(Levels, DemoLevelsTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });
