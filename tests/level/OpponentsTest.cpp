// The level's computer cars: made from the level file's opponent records,
// bound to the computer players, which drive them along the level's paths;
// with "rolling" the player's car is driven the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "LevelFixture.h"
#include "ai/AI_Task.h"
#include "engine/PGlobalTimer.h"
#include "level/PVehicleFactory.h"
#include "profile/PProfile.h"
#include "support/BuildPaths.h"
#include "vehicles/PCar.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

using namespace levelfixture;

namespace {

class OpponentsTest : public LevelTestBase {
 protected:
  void SetUp() override {
    LevelTestBase::SetUp();
    g_Settings.weight_div = 1;
    g_GameTime = 0;
    CopyDemoCar(BuiltGameDir());
    // The player's car and the computer cars are all the demo car.
    for (const char* model :
         {"gaz_3110_main", "gaz_3110_main_enemy", "audi_tt_enemy", "uaz_enemy"}) {
      std::filesystem::copy_file("data/meshes/car.rdf",
                                 std::string("data/meshes/") + model + ".rdf",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    m_profile.SetPlayerCarName("gaz_3110_main");
    CPLevel::SetPlayerFactory(&m_factory);
  }
  void TearDown() override {
    LevelTestBase::TearDown();
    CPLevel::SetPlayerFactory(nullptr);
    g_GameTime = 0;
  }

  // The player at x = -80 on the racing line, a computer car on either lane
  // behind it (the first by its slot, which the player's car makes "audi_tt"),
  // and the three paths along the road.
  static levelgen::LevelFile RaceLevel() {
    levelgen::LevelFile level;
    auto facing = [](levelgen::ObjectRecord record) {
      record.rotation[2] = 0.70710677f;
      record.rotation[3] = 0.70710677f;
      return record;
    };
    level.objects = {facing(Record("player", -80, 0, 1)), facing(Record("enemy_1_1", -86, 4.5f, 0)),
                     facing(Record("enemy_uaz2", -86, -4.5f, 0))};
    for (int i = 0; i <= 18; ++i) {
      const float x = -90 + 10.0f * float(i);
      level.objects.push_back(Record("path0_" + std::to_string(i), x, 0, 0));
      level.objects.push_back(Record("path1_" + std::to_string(i), x, -4, 0));
      level.objects.push_back(Record("path2_" + std::to_string(i), x, 4, 0));
    }
    return level;
  }

  // Frames of 1/60 s in the kernel's order: the computer players, the
  // physics world, the level's step.
  void Run(CPLevel* level, float seconds) {
    g_FrameTime = 1.0f / 60;
    for (int i = 0; i < int(seconds * 60); ++i) {
      m_clock.AdvanceMilliseconds(17);
      ++g_FrameCount;
      g_GameTime += g_FrameTime;
      m_ai.Update();
      m_physics.Update();
      level->Update();
    }
  }

  CPGameData m_gameData;
  CPProfile m_profile;
  CPVehiclePlayerFactory m_factory;
  AI_Task m_ai;
};

TEST_F(OpponentsTest, OpponentRecordsBecomeComputerCarsBoundToTheirControllers) {
  CPLevel* level = LoadLevel("race", RaceLevel());
  ASSERT_EQ(level->GetCars().size(), 2u);
  const struct {
    const char* model;
    int32_t flags;
    float y;
  } expected[] = {{"audi_tt", kVehicleDarkSide, 4.5f}, {"uaz", kVehicleLightSide, -4.5f}};
  for (size_t i = 0; i < 2; ++i) {
    auto* car = dynamic_cast<CPVehicle*>(level->GetCars()[i].Get());
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetModelName(), expected[i].model);
    EXPECT_EQ(car->GetFlags(), expected[i].flags);
    ASSERT_NE(car->GetCar(), nullptr);
    EXPECT_FALSE(car->GetCar()->IsPlayer());
    EXPECT_EQ(m_ai.GetController(int32_t(i))->GetCarVehicle(), car);
    EXPECT_NEAR(car->GetPosition().y, expected[i].y, 1e-3f);
  }
  EXPECT_EQ(m_ai.FindController(level->GetPlayerObject()), nullptr);
  ASSERT_NE(level->GetPath(0), nullptr);
  EXPECT_NE(level->GetPath(1), nullptr);
  EXPECT_NE(level->GetPath(2), nullptr);
  EXPECT_EQ(level->GetPath(3), nullptr);

  // Once the countdown lets them go they race down the road, keeping to it.
  level->Start();
  Run(level, 8);
  for (size_t i = 0; i < 2; ++i) {
    const PVector3 at = level->GetCars()[i]->GetPosition();
    EXPECT_GT(at.x, -86 + 30) << i;
    EXPECT_LT(std::fabs(at.y), 6) << i;
  }
  ASSERT_NE(level->GetPlayerPathNode(), nullptr);
  // The radar table holds where each computer car stood after the last step,
  // under its key, and nothing of the player's car.
  ASSERT_EQ(m_gameData.carPositions.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].model);
    const PVector3 at = level->GetCars()[i]->GetPosition();
    ASSERT_EQ(m_gameData.carPositions.count(expected[i].model), 1u);
    EXPECT_EQ(m_gameData.carPositions[expected[i].model][0], at.x);
    EXPECT_EQ(m_gameData.carPositions[expected[i].model][1], at.y);
  }

  // The stop lets every car go, empties both lists and the radar table.
  level->Stop();
  EXPECT_EQ(m_ai.GetController(0), nullptr);
  EXPECT_TRUE(level->GetCars().empty());
  EXPECT_TRUE(m_gameData.carPositions.empty());
}

TEST_F(OpponentsTest, WithRollingThePlayersCarIsAComputerCarToo) {
  g_Settings.rolling = 1;
  CPLevel* level = LoadLevel("race", RaceLevel());
  ASSERT_EQ(level->GetCars().size(), 3u);
  EXPECT_EQ(level->GetCars()[0].Get(), level->GetPlayerObject());
  EXPECT_EQ(m_ai.GetController(0)->GetCarVehicle(), level->GetPlayerObject());
  level->Start();
  const float start = level->GetPlayerObject()->GetPosition().x;
  Run(level, 8);
  EXPECT_GT(level->GetPlayerObject()->GetPosition().x, start + 30);
  // The radar shows the others only.
  EXPECT_EQ(m_gameData.carPositions.size(), 2u);
  EXPECT_EQ(m_gameData.carPositions.count("gaz_3110_main"), 0u);
}

// No controller is left naming a car or a path node of a level that is gone
// or of one that came before.
bool ControllersAreFree(const AI_Task& ai) {
  for (int32_t i = 0; i < 2 * AI_Task::kListSize; ++i) {
    const AI_Vehicle* controller = ai.GetController(i);
    if (controller && (controller->GetCarVehicle() || controller->GetMainNode())) {
      return false;
    }
  }
  return true;
}

TEST_F(OpponentsTest, ALevelDeletedWithoutAStopLeavesNoControllerNamingItsCarsOrPaths) {
  LoadLevel("race", RaceLevel());
  ASSERT_NE(m_ai.GetController(0)->GetMainNode(), nullptr);
  CPLevel::Destroy();
  EXPECT_TRUE(ControllersAreFree(m_ai));
}

TEST_F(OpponentsTest, BindingFreesTheControllersTheLevelDoesNotUse) {
  // A controller still on a path node the level knows nothing of; the level
  // binds two cars and leaves it unused.
  CPPath stale;
  stale.AppendNode({0, 0, 0}, {10, 0, 0}, 0);
  m_ai.GetController(4)->SetPath(kAIMainPath, stale.GetFirstNode());
  CPLevel* level = LoadLevel("race", RaceLevel());
  ASSERT_EQ(level->GetCars().size(), 2u);
  ASSERT_NE(m_ai.GetController(4), nullptr);
  EXPECT_EQ(m_ai.GetController(4)->GetMainNode(), nullptr);
}

TEST_F(OpponentsTest, SlotWordsFollowThePlayersCar) {
  const struct {
    const char* word;
    const char* player;
    const char* key;
  } cases[] = {
      {"1_", "gaz_3110_main", "audi_tt"}, {"5_", "gaz_3110_main", "bmw"}, {"3_", "uaz", "audi_tt"},
      {"2_", "volswagen_toureg", "bmw"},  {"bmw", "uaz", "bmw"},          {"6_", "uaz", "6_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpponentKey(c.word, c.player), c.key) << c.word << " " << c.player;
  }
}

}  // namespace
