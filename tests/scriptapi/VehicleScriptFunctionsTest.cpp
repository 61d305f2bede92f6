// The script functions that drive the player's car: drive input, brake,
// nitro and the display key of the player's car model.
#include <gtest/gtest.h>

#include "VehicleScriptFixture.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

using VehicleScriptFunctions = VehicleScriptTest;

}  // namespace

TEST_F(VehicleScriptFunctions, SetCarParamsSetsTheDriveInput) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(ExecWithCar(car, "SetCarParams(car, 1, -0.5)"));
  EXPECT_FLOAT_EQ(car->throttle, 1);
  EXPECT_FLOAT_EQ(car->steering, -0.5f);
  // Missing or non-numeric numbers read as 0.
  ASSERT_TRUE(ExecWithCar(car, "SetCarParams(car, 'fast')"));
  EXPECT_FLOAT_EQ(car->throttle, 0);
  EXPECT_FLOAT_EQ(car->steering, 0);
  // A locked car keeps its input; a held nitro zeroes the throttle.
  car->locked = true;
  ASSERT_TRUE(ExecWithCar(car, "SetCarParams(car, 1, 1)"));
  EXPECT_FLOAT_EQ(car->throttle, 0);
  car->locked = false;
  car->SetNitroHold(true);
  ASSERT_TRUE(ExecWithCar(car, "SetCarParams(car, 1, 0.25)"));
  EXPECT_FLOAT_EQ(car->throttle, 0);
  EXPECT_FLOAT_EQ(car->steering, 0.25f);
}

TEST_F(VehicleScriptFunctions, HandlesThatNameNoVehicleDoNothing) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  CPGameObject* terrain = GetLevel()->GetTerrain();
  ASSERT_NE(terrain, nullptr);
  // Another kind of object, nothing, a number, a string: no vehicle.
  ASSERT_TRUE(ExecWithCar(terrain,
                          "SetCarParams(car, 1, 1)\nSetBrake(car, true)\nSetCarParams()\n"
                          "SetBrake()\nSetCarParams(5, 1, 1)\nSetBrake('car', true)\n"
                          "SetCarParams(nil, 1, 1)"));
  EXPECT_FLOAT_EQ(car->throttle, 0);

  // A vehicle that is gone: its handle names nothing for ever.
  auto* gone = new CPVehicle();
  const std::string handle = HandleToString(GetObjectHandle(gone));
  delete gone;
  ASSERT_TRUE(Exec("local car = StringToPointer('" + handle +
                   "')\nSetCarParams(car, 1, 1)\nSetBrake(car, true)"));
}

TEST_F(VehicleScriptFunctions, PlayerNitroPushesOrStartsARun) {
  // Without a level, or without a vehicle, nothing happens.
  ASSERT_TRUE(Exec("PlayerNitro(5)\nPlayerNitro(5, 2)\nPlayerNitro()"));
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(Exec("PlayerNitro(5)"));
  EXPECT_FALSE(car->nitroHold);
  ASSERT_TRUE(Exec("PlayerNitro(5, 2)"));
  EXPECT_TRUE(car->nitroHold);
}

TEST_F(VehicleScriptFunctions, GetActiveCarAnswersTheDisplayKey) {
  const std::pair<const char*, const char*> cases[] = {{"bmw", "bmw_i745"},
                                                       {"gaz_3110_main", "gaz_z110"},
                                                       {"volswagen_toureg", "volk_t"},
                                                       {"uaz", "uaz_469"},
                                                       {"zil_130_", "zil_130"},
                                                       {"audi_tt", "audi_tt"},
                                                       {"car", ""},
                                                       {"", ""}};
  for (const auto& [asset, display] : cases) {
    m_profile.SetPlayerCarName(asset);
    ASSERT_TRUE(Exec("key = GetActiveCar()"));
    EXPECT_EQ(Get("key"), display) << asset;
  }
}
