// The script functions of the computer cars and the track line, on the
// fixture level with a computer car ("bmw") and a racing line of ten nodes
// along +x (x = 0 to 100 at y = 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "VehicleScriptFixture.h"
#include "ai/AI_Task.h"
#include "level/PCamera.h"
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

TEST_F(AIScriptFunctions, ClosestLineCenterStepsBackAnyCountOfNodes) {
  // From the node at 15, the fourth argument's nodes back (negative: on),
  // stopping at the line's ends whatever the count.
  const struct {
    const char* count;
    const char* x;
  } kCases[] = {
      {"1", "5"},      {"-2", "35"},   {"1/0", "5"},    {"2^31", "5"},
      {"2^53", "5"},   {"-1/0", "95"}, {"-2^31", "95"}, {"-2^31 - 1", "95"},
      {"-2^63", "95"}, {"0/0", "15"},  {"0.9", "15"},   {"-0.9", "15"},
  };
  ASSERT_NE(LoadRace(), nullptr);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.count);
    ASSERT_TRUE(Exec(std::string("x = GetClosestLineCenter(33, 4, 7, ") + c.count + ")"));
    EXPECT_EQ(Get("x"), c.x);
  }
}

TEST_F(AIScriptFunctions, RadarPlacesTheComputerCarsAroundThePlayersCar) {
  const char* const kRadar =
      "n, t = GetAIPositions()\n"
      "dots = {}\n"
      "for i = 1, #t, 3 do\n"
      "  dots[#dots + 1] = string.format('%.2f,%.2f,%s', t[i], t[i + 1], tostring(t[i + 2]))\n"
      "end\n"
      "table.sort(dots)\n"
      "dots = table.concat(dots, ' ')";
  // No results without a level.
  ASSERT_TRUE(Exec("none = select('#', GetAIPositions())"));
  EXPECT_EQ(Get("none"), "0");

  ASSERT_NE(LoadRace(), nullptr);
  CPVehicle* player = dynamic_cast<CPVehicle*>(GetLevel()->GetPlayerObject());
  ASSERT_NE(player, nullptr);
  // An empty table: a count of 0 and an empty table.
  m_gameData.carPositions.clear();
  ASSERT_TRUE(Exec(std::string(kRadar) + "\nempty = tostring(next(t) == nil)"));
  EXPECT_EQ(Get("n"), "0");
  EXPECT_EQ(Get("empty"), "true");

  g_Settings.screenWidth = 1024;
  const float extent = std::max(GetLevel()->GetExtentX(), GetLevel()->GetExtentY());
  const PVector3 c = player->GetPosition();
  const auto place = [&](const char* key, float dx, float dy) {
    m_gameData.carPositions[key] = {c.x + dx * extent, c.y + dy * extent};
  };
  const struct {
    float yaw;
    int32_t playerFlags;
    const char* dots;
  } cases[] = {
      // A camera yaw of a quarter turn leaves east to the right and north up:
      // the bmw 10 px right and 5 px up of the radar's centre (1024 - 109,
      // 100); the uaz past the radar's left side and the zil below its foot
      // go off the screen's right edge. The same-side flag follows the
      // player's side.
      {1.5707964f, 10, "1074.00,100.00,false 1074.00,225.00,false 925.00,95.00,true"},
      {1.5707964f, 9, "1074.00,100.00,true 1074.00,225.00,true 925.00,95.00,false"},
      // Turned a further quarter: east is down, north is right.
      {3.1415927f, 10, "1074.00,100.00,false 915.00,1.00,false 920.00,110.00,true"},
  };
  place("bmw", 0.02f, 0.01f);
  place("uaz", -0.198f, 0);
  place("zil_130_", 0, -0.25f);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.dots);
    GetLevel()->GetCameraObject()->SetYaw(row.yaw);
    player->SetFlags(row.playerFlags);
    ASSERT_TRUE(Exec(kRadar));
    EXPECT_EQ(Get("n"), "9");
    EXPECT_EQ(Get("dots"), row.dots);
  }
}

TEST_F(AIScriptFunctions, ACarOfADamageOf100CountsAsWreckedForItsSide) {
  CPVehicle* car = LoadRace();
  ASSERT_NE(car, nullptr);
  CPVehicle* player = dynamic_cast<CPVehicle*>(GetLevel()->GetPlayerObject());
  ASSERT_NE(player, nullptr);
  player->SetFlags(kVehiclePlayer | kVehicleDarkSide);
  const PVector3 at = car->GetPosition();
  const std::string near =
      std::to_string(at.x) + ", " + std::to_string(at.y + 1) + ", " + std::to_string(at.z);
  struct Case {
    int32_t flags;
    float damage;
    const char* light;
    const char* dark;
    bool nearestIsTheCar;
    // The dark side's nearest takes a wrecked car too.
    bool duskNearestIsTheCar;
  };
  // Its wreck effects wait for a locked car: this one is not locked, so
  // only its damage tells.
  const Case cases[] = {
      {kVehicleDarkSide, 99, "0", "1", false, true},
      {kVehicleDarkSide, 100, "0", "0", false, true},
      {kVehicleLightSide, 99, "1", "0", true, false},
      {kVehicleLightSide, 100, "0", "0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.damage));
    car->SetFlags(c.flags);
    car->damageLevel = c.damage;
    ASSERT_FALSE(car->wrecked);
    ASSERT_TRUE(ExecWithCar(car,
                            "light = IsLightLeft(); dark = IsDarkLeft()\n"
                            "_, _, _, nearest = GetNearestDawnguardPlayer(" +
                                near + ")\nsame = nearest == car\n" +
                                "_, _, _, dusk = GetNearestDuskguardPlayer(" + near +
                                ")\nduskSame = dusk == car"));
    EXPECT_EQ(Get("light"), c.light);
    EXPECT_EQ(Get("dark"), c.dark);
    EXPECT_EQ(Get("same"), c.nearestIsTheCar ? "true" : "false");
    EXPECT_EQ(Get("duskSame"), c.duskNearestIsTheCar ? "true" : "false");
  }
}
