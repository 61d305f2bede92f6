// The fixture of the script functions that act on the player's car: the
// fixture level loaded through "InitLevel" with the vehicle factory's player
// car, the game data, and scripts run with the car's handle in "car".
#pragma once

#include <string>

#include "ScriptApiFixture.h"
#include "level/LevelFixture.h"
#include "level/PVehicleFactory.h"
#include "profile/PProfile.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

class VehicleScriptTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    levelfixture::WriteModels();
    levelfixture::WriteLevel("fixture", levelfixture::EveryKind());
    CPLevel::SetPlayerFactory(&m_factory);
  }
  void TearDown() override {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    CPLevel::SetPlayerFactory(nullptr);
    ScriptApiTest::TearDown();
  }

  // The fixture level with the vehicle factory's player car.
  CPVehicle* LoadPlayer() {
    EXPECT_TRUE(Exec("InitLevel('fixture')"));
    return GetLevel() ? dynamic_cast<CPVehicle*>(GetLevel()->GetPlayerObject()) : nullptr;
  }
  // Runs code with the global "car" holding the handle of `object`.
  bool ExecWithCar(const CPObject* object, const std::string& code) {
    Load(code);
    PushObjectHandle(m_script->GetState(), object);
    lua_setglobal(m_script->GetState(), "car");
    Run();
    return !m_script->IsKilled();
  }

  CPVehiclePlayerFactory m_factory;
  CPGameData m_gameData;
  CPProfile m_profile;
};
