// The script functions of the computer cars and the track line, on the
// fixture level with a computer car ("bmw") and a racing line of ten nodes
// along +x (x = 0 to 100 at y = 0).
#include <gtest/gtest.h>

#include <filesystem>

#include "VehicleScriptFixture.h"
#include "ai/AI_Task.h"
#include "vehicles/PVehicle.h"

namespace {

class AIScriptFunctions : public VehicleScriptTest {
 protected:
  void SetUp() override {
    VehicleScriptTest::SetUp();
    levelgen::LevelFile level = levelfixture::EveryKind();
    level.objects.push_back(levelfixture::Record("enemy_bmw1", 20, 5, 0));
    for (int i = 0; i <= 10; ++i) {
      level.objects.push_back(
          levelfixture::Record("path0_" + std::to_string(i), 10.0f * float(i), 0, 0));
    }
    levelfixture::WriteLevel("race", level);
    std::filesystem::copy_file("data/meshes/car.rdf", "data/meshes/bmw_enemy.rdf");
  }
  // The race level's computer car.
  CPVehicle* LoadRace() {
    EXPECT_TRUE(Exec("InitLevel('race')"));
    return GetLevel() && !GetLevel()->GetCars().empty()
               ? dynamic_cast<CPVehicle*>(GetLevel()->GetCars()[0].Get())
               : nullptr;
  }

  AI_Task m_ai;
};

}  // namespace

TEST_F(AIScriptFunctions, ComputerCarFunctionsActOnTheCarTheyAreGiven) {
  CPVehicle* car = LoadRace();
  ASSERT_NE(car, nullptr);
  car->damageLevel = 42;
  ASSERT_TRUE(ExecWithCar(car,
                          "SetAbilitiesCountAI(car, 3.7)\ncount = ActivateAbilitiesAI(car)\n"
                          "speed = GetPlayerSpeedAI(car)\n"
                          "direction = table.concat({GetPlayerDirectionAI(car)}, ',')\n"
                          "damage = GetAIDamage('bmw_i745')\nnone = GetAIDamage('uaz_469')\n"
                          "PlayerNitroAI(car, 5)"));
  EXPECT_EQ(Get("count"), "3");
  // As its record turns it: not at all.
  EXPECT_EQ(Get("direction"), "0,-1,0");
  EXPECT_EQ(Get("speed"), "0");
  EXPECT_EQ(Get("damage"), "42");
  EXPECT_EQ(Get("none"), "0");
  EXPECT_FALSE(car->nitroHold);
  ASSERT_TRUE(ExecWithCar(car, "PlayerNitroAI(car, 5, 2)"));
  EXPECT_TRUE(car->nitroHold);

  // A missing car answers nothing.
  ASSERT_TRUE(
      Exec("n = select('#', ActivateAbilitiesAI(nil)) + select('#', GetPlayerSpeedAI()) +"
           " select('#', GetPlayerDirectionAI(5))\nSetAbilitiesCountAI(nil, 2)\nPlayerNitroAI()"));
  EXPECT_EQ(Get("n"), "0");
}

TEST_F(AIScriptFunctions, TheControllersCarTakesNoScriptDriveInput) {
  CPVehicle* car = LoadRace();
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(m_ai.FindController(car), m_ai.GetController(0));
  ASSERT_TRUE(ExecWithCar(car, "SetCarParams(car, -1, 0.5)"));
  EXPECT_FLOAT_EQ(car->throttle, 0);
  EXPECT_FLOAT_EQ(car->steering, 0);
  // The player's car is the scripts'.
  CPVehicle* player = dynamic_cast<CPVehicle*>(GetLevel()->GetPlayerObject());
  ASSERT_TRUE(ExecWithCar(player, "SetCarParams(car, -1, 0.5)"));
  EXPECT_FLOAT_EQ(player->throttle, -1);
}

TEST_F(AIScriptFunctions, TheTrackLineIsTheLevelsRacingLine) {
  // Without a level only the count answers.
  ASSERT_TRUE(
      Exec("count = GetSplineLineCount()\n"
           "n = select('#', GetSplineLinePoint(1)) + select('#', GetPlayerSplineAngle()) +"
           " select('#', GetClosestLineCenter(0, 0, 0, 0))"));
  EXPECT_EQ(Get("count"), "1");
  EXPECT_EQ(Get("n"), "0");

  ASSERT_NE(LoadRace(), nullptr);
  ASSERT_TRUE(
      Exec("first = table.concat({GetSplineLinePoint(-3)}, ',')\n"
           "third = table.concat({GetSplineLinePoint(2)}, ',')\n"
           "last = table.concat({GetSplineLinePoint(99)}, ',')\n"
           "closest = table.concat({GetClosestLineCenter(33, 4, 7, 0)}, ',')\n"
           "back = table.concat({GetClosestLineCenter(33, 4, 7, 1)}, ',')\n"
           "on = table.concat({GetClosestLineCenter(33, 4, 7, -2)}, ',')\n"
           "far = select('#', GetClosestLineCenter(33, 40, 0, 0))\n"
           "heading, angle = GetPlayerSplineAngle(true)"));
  EXPECT_EQ(Get("first"), "5,0,0");
  EXPECT_EQ(Get("third"), "25,0,0");
  EXPECT_EQ(Get("last"), "95,0,0");
  // The first node (walking on from the second) within 20 of (33, 4): its
  // centre, 0.5 and its heading less a quarter turn.
  EXPECT_EQ(Get("closest"), "15,0,0.5,-1.5707963705063");
  EXPECT_EQ(Get("back"), "5,0,0.5,-1.5707963705063");
  EXPECT_EQ(Get("on"), "35,0,0.5,-1.5707963705063");
  EXPECT_EQ(Get("far"), "0");
  EXPECT_EQ(Get("angle"), "0");
}
