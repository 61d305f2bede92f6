// The weapons' script functions: the trigger, the mine trigger, choosing and
// setting the weapon, aiming and firing the player's weapon, damage and
// death, shots by name, the lightning crack, "StopLevel" clearing the shots,
// levels loaded and deleted with shots in flight, and every one of them
// called with hostile arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostileArgumentWalk.h"
#include "VehicleScriptFixture.h"
#include "support/BuildPaths.h"
#include "vehicles/PVehicle.h"
#include "weapons/PLightningShot.h"
#include "weapons/PTrasserShot.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"

namespace {

const char* const kCatalogue =
    "[weapons]\n"
    "mgun;t;1;1;0;0;4;0;100;10;0;t2;1\n"
    "firethrower;t;1;1;0;0;3;0;100;10;0;t2;1\n"
    "[mines]\n"
    "boom;t;1;1;0;0;0;0;3;0;t2;1\n";

const char* const kShots =
    "trasser11 trasser player;100;1;0.1;t.tga;a.fx;25;none;0;none\n"
    "sparks sparks iskra3;12;0.2;6;30;1;0.6;none\n"
    "super super flash;none\n";

class WeaponScriptFunctions : public VehicleScriptTest {
 protected:
  void SetUp() override {
    VehicleScriptTest::SetUp();
    const std::string catalogue = kCatalogue;
    m_gameData.ReadCatalogues(catalogue.data(), catalogue.size(), "catalogue");
    CPCarSetup setup;
    setup.weapon1 = "mgun";
    setup.weapon2 = "firethrower";
    m_gameData.SetCarSetup(setup);
    m_gameData.CommitCarSetup();
    m_weapons.LoadPrototypes(kShots, std::string(kShots).size(), "weapons.dat");
  }

  // The fixture level with the player car, given the two weapons of its
  // setup with their flares.
  CPVehicle* LoadPlayer() {
    CPVehicle* car = VehicleScriptTest::LoadPlayer();
    if (!car) {
      return nullptr;
    }
    for (const char* name : {"mgun", "firethrower"}) {
      auto* weapon = new CPGameObject(name);
      weapon->SetPosition(PVector3(0, -1, 1));
      car->AddChild(weapon);
      for (const char* suffix : {"", "_01", "_02", "_03"}) {
        auto* flare = new CPGameObject(std::string("flare_") + name + suffix);
        flare->SetPosition(PVector3(0, -0.5f, 0));
        weapon->AddChild(flare);
      }
    }
    car->UpdateTransform();
    return car;
  }

  CPWeaponsSystem m_weapons;
};

TEST_F(WeaponScriptFunctions, SetShotHoldsTheTriggerOnlyForAWeaponThatCanFire) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  struct Case {
    const char* what;
    int32_t index;
    bool empty;
    const char* on;
    bool trigger;
  };
  const Case cases[] = {{"a loaded weapon", 0, false, "true", true},
                        {"released", 0, false, "false", false},
                        {"the number 0 counts as true", 0, false, "0", true},
                        {"no argument reads as false", 0, false, "nil", false},
                        {"no weapon", -1, false, "true", false},
                        {"an empty weapon", 0, true, "true", false}};
  CPVehicleWeapons& weapons = car->GetWeapons();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A weapon whose load is spent is empty once chosen.
    if (c.empty) {
      weapons.Spend(c.index, weapons.GetLoad(c.index));
    }
    weapons.Select(c.index);
    ASSERT_EQ(weapons.IsEmpty(), c.empty);
    ASSERT_TRUE(ExecWithCar(car, std::string("SetShot(car, ") + c.on + ")"));
    EXPECT_EQ(weapons.IsTriggerHeld(), c.trigger);
  }
  // The flame thrower starts burning at once.
  weapons.Select(1);
  ASSERT_GT(weapons.GetFlameTickTimer(), 0);
  ASSERT_TRUE(ExecWithCar(car, "SetShot(car, true)"));
  EXPECT_FLOAT_EQ(weapons.GetFlameTickTimer(), 0);
}

TEST_F(WeaponScriptFunctions, SetMineShotHoldsTheMineTriggerWhileAMineIsReady) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  const auto press = [this](CPVehicle& vehicle, bool ready, bool empty) {
    const CPVehicleWeapons& rack = vehicle.GetWeapons();
    ASSERT_EQ(rack.AreMinesReady(), ready);
    ASSERT_EQ(rack.AreMinesEmpty(), empty);
    ASSERT_TRUE(ExecWithCar(&vehicle, "SetMineShot(car, true)"));
    EXPECT_EQ(rack.IsMineTriggerHeld(), ready && !empty) << ready << empty;
  };
  // The rack's four states as the game reaches them: a car never given
  // mines, a setup without a mine, one mine taken, and that mine dropped.
  CPVehicle bare;
  press(bare, false, false);
  car->GetWeapons().TakeMines();
  press(*car, false, true);
  CPCarSetup setup = m_gameData.GetWorkingCarSetup();
  setup.mine = "boom";
  m_gameData.SetCarSetup(setup);
  m_gameData.CommitCarSetup();
  car->GetWeapons().TakeMines();
  press(*car, true, false);
  car->GetWeapons().DropMine();
  press(*car, true, true);
}

TEST_F(WeaponScriptFunctions, ChoosingAndSettingTheWeapon) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(ExecWithCar(car, "SetNextWeapon(car)"));
  const CPVehicleWeapons& weapons = car->GetWeapons();
  EXPECT_EQ(weapons.GetName(), "firethrower");
  ASSERT_TRUE(ExecWithCar(car, "SetPrevWeapon(car)"));
  EXPECT_EQ(weapons.GetName(), "mgun");
  EXPECT_TRUE(weapons.GetModel()->IsVisible());
  // "SetCurrentWeapon" only changes the weapon model.
  ASSERT_TRUE(ExecWithCar(car, "SetCurrentWeapon(car, 'firethrower')"));
  EXPECT_EQ(weapons.GetModel()->GetName(), "firethrower");
  EXPECT_EQ(weapons.GetName(), "mgun");
  ASSERT_TRUE(ExecWithCar(car, "SetCurrentWeapon(car, 'nothing')"));
  EXPECT_EQ(weapons.GetModel(), nullptr);
  // Its name is required.
  EXPECT_FALSE(ExecWithCar(car, "SetCurrentWeapon(car, {})"));
}

TEST_F(WeaponScriptFunctions, SetWeaponPosAimsAndFiresThePlayersWeapon) {
  // Without a level nothing happens.
  ASSERT_TRUE(Exec("SetWeaponPos(1, 2, 3)"));
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  CPVehicleWeapons& weapons = car->GetWeapons();
  weapons.Select(0);
  ASSERT_TRUE(ExecWithCar(car, "SetShot(car, true)"));
  weapons.Cool(1);
  ASSERT_TRUE(Exec("SetWeaponPos(1000, 20, 1)"));
  EXPECT_EQ(weapons.GetAimPoint(), PVector3(1000, 20, 1));
  ASSERT_EQ(m_weapons.GetLiveShots().size(), 1u);
  EXPECT_NEAR(m_weapons.GetLiveShots().back()->GetLaunchDirection().x, 1, 1e-3f);
  EXPECT_FLOAT_EQ(weapons.GetLoad(0), 0.99f);
}

TEST_F(WeaponScriptFunctions, DamagePlayerAndKillPlayer) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  car->armour = 10;
  ASSERT_TRUE(ExecWithCar(car,
                          "a = DamagePlayer(car, 4)\nb = DamagePlayer(car, 7)\n"
                          "c = DamagePlayer(nil, 7)\nd = DamagePlayer(car, 'x')"));
  EXPECT_EQ(Get("a"), "true");
  EXPECT_EQ(Get("b"), "false");
  EXPECT_EQ(Get("c"), "true");
  // A text amount reads as 0: no armour is lost, and 0 left is not used up.
  EXPECT_EQ(Get("d"), "true");
  EXPECT_FLOAT_EQ(car->armour, 0);
  ASSERT_TRUE(ExecWithCar(car, "KillPlayer(car)"));
  EXPECT_FALSE(car->IsVisible());
  EXPECT_FALSE(car->GetCollision());
}

TEST_F(WeaponScriptFunctions, ShotLaunchesAPrototypeAtAPointOfAnObject) {
  // A name is required; without a level nothing flies.
  EXPECT_FALSE(Exec("Shot()"));
  ASSERT_TRUE(Exec("Shot('trasser11', nil, 1, 2, 3)"));
  EXPECT_TRUE(m_weapons.GetLiveShots().empty());
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  // The level is stopped until it starts.
  ASSERT_TRUE(ExecWithCar(car, "Shot('trasser11', car, 0, 0, 0)"));
  EXPECT_TRUE(m_weapons.GetLiveShots().empty());
  ASSERT_TRUE(Exec("StartLevel()"));
  ASSERT_TRUE(ExecWithCar(car, "Shot('trasser11', car, 0, 0, 2, 9, 9, 9)\nShot('none', car)"));
  ASSERT_EQ(m_weapons.GetLiveShots().size(), 1u);
  const auto* shot = dynamic_cast<const CPTrasserShot*>(m_weapons.GetLiveShots().back().Get());
  const PVector3 expected = Vec3TransformCoord(PVector3(0, 0, 2), car->GetWorldMatrix());
  EXPECT_EQ(shot->GetTail(), expected);
  EXPECT_EQ(shot->GetLaunchDirection(), PVector3());
  // "PlayerShot" only marks the level.
  EXPECT_FALSE(GetLevel()->IsPlayerFired());
  ASSERT_TRUE(Exec("PlayerShot()"));
  EXPECT_TRUE(GetLevel()->IsPlayerFired());
  // "StopLevel" abandons the shots in flight.
  ASSERT_TRUE(Exec("StopLevel()"));
  EXPECT_TRUE(m_weapons.GetLiveShots().empty());
}

TEST_F(WeaponScriptFunctions, ALightningCrackGrowsStepByStepUntilItEnds) {
  // Speed 10, frames of 0.5 s: 5 units a step, past its reach of 20 in the
  // fifth.
  g_FrameTime = 0.5f;
  ASSERT_TRUE(
      Exec("bolt = StartLighting('bolt', 0, 0, 0, 0, 0, 1)\n"
           "states = ''\n"
           "for i = 1, 30 do\n"
           "  local state = UpdateTrasser(bolt)\n"
           "  states = states .. state .. ' '\n"
           "  if state ~= 1 then break end\n"
           "end\n"
           "after = UpdateTrasser(bolt)\n"
           "none = UpdateTrasser(nil)"));
  EXPECT_EQ(Get("states"), "1 1 1 1 -1 ");
  EXPECT_EQ(Get("after"), "-1");
  EXPECT_EQ(Get("none"), "-1");
  // An ended crack is let go.
  EXPECT_EQ(m_weapons.GetLightningCount(), 0u);
}

TEST_F(WeaponScriptFunctions, ALightningCrackReportsTheCarItReaches) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  car->AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
  car->SetPosition(PVector3(0, 0, 0));
  car->UpdateTransform();
  g_FrameTime = 0.1f;
  // Then polled until it has run its 20 units (a unit a step).
  ASSERT_TRUE(ExecWithCar(car,
                          "bolt = StartLighting('bolt', -5, 0, 0, 1, 0, 0)\n"
                          "steps = 0\n"
                          "repeat\n"
                          "  state, hit = UpdateTrasser(bolt)\n"
                          "  steps = steps + 1\n"
                          "until state ~= 1 or steps > 100\n"
                          "same = hit == car\n"
                          "again, hitAgain = UpdateTrasser(bolt)\n"
                          "sameAgain = hitAgain == car\n"
                          "for i = 1, 30 do\n"
                          "  last = UpdateTrasser(bolt)\n"
                          "  if last < 0 then break end\n"
                          "end"));
  EXPECT_EQ(Get("state"), "0");
  EXPECT_EQ(Get("same"), "true");
  EXPECT_EQ(Get("steps"), "5");
  // Polled again, the crack still stands against the car; once it has run
  // its length it ends and is let go at the end of the pass.
  EXPECT_EQ(Get("again"), "0");
  EXPECT_EQ(Get("sameAgain"), "true");
  EXPECT_EQ(Get("last"), "-1");
  FlushDeferredDeletes();
  EXPECT_EQ(m_weapons.GetLightningCount(), 0u);
}

TEST_F(WeaponScriptFunctions, LevelsLoadedAndDeletedWithShotsInFlightLeaveNothingBehind) {
  // A level whose player fires for a second, its shots still in flight.
  auto playLevel = [this]() {
    CPVehicle* car = LoadPlayer();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(Exec("StartLevel()"));
    car->GetWeapons().Select(0);
    ASSERT_TRUE(ExecWithCar(car, "SetShot(car, true)"));
    for (int frame = 0; frame < 30; ++frame) {
      g_FrameTime = 1.0f / 30;
      car->GetWeapons().Cool(1);
      ASSERT_TRUE(Exec("SetWeaponPos(1000, 20, 1)"));
      m_weapons.Update();
    }
    ASSERT_FALSE(m_weapons.GetLiveShots().empty());
  };
  // Stopped and deleted by the scripts, twenty times: the stop abandons the
  // shots in flight.
  size_t settled = 0;
  for (int cycle = 0; cycle <= 20; ++cycle) {
    SCOPED_TRACE(cycle);
    playLevel();
    ASSERT_TRUE(Exec("StopLevel()\nDeleteLevel()"));
    FlushDeferredDeletes();
    settled = cycle == 0 ? GetLiveObjectCount() : settled;
    EXPECT_EQ(GetLiveObjectCount(), settled);
  }
  // A running level replaced by the next, twenty times: its shots fly on
  // and come back to their pools, which stop growing.
  for (int cycle = 0; cycle <= 20; ++cycle) {
    SCOPED_TRACE(cycle);
    playLevel();
    for (int frame = 0; frame < 1000 && !m_weapons.GetLiveShots().empty(); ++frame) {
      m_weapons.Update();
    }
    ASSERT_TRUE(m_weapons.GetLiveShots().empty());
    FlushDeferredDeletes();
    settled = cycle == 0 ? GetLiveObjectCount() : settled;
    EXPECT_EQ(GetLiveObjectCount(), settled);
  }
}

// The walk, with a lightning crack's handle, the terrain's and the shots'
// prototype names among the arguments.
const std::string kWalk = HostileArgumentWalk(
    "local bolt = StartLighting(\"bolt\", 0, 0, 0, 1, 0, 0)", {"stale", "terrain", "crate", "bolt"},
    {"player", "crate", "terrain", "\"trasser11\"", "\"sparks\""}, 10);

TEST_F(WeaponScriptFunctions, EveryWeaponFunctionWithHostileArguments) {
  const char* names[] = {"Shot",         "PlayerShot",       "SetWeaponPos",  "SetShot",
                         "SetMineShot",  "SetCurrentWeapon", "SetPrevWeapon", "SetNextWeapon",
                         "DamagePlayer", "KillPlayer",       "UpdateTrasser", "StartLighting",
                         "StopLevel"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    CPVehicle* car = LoadPlayer();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(Exec("StartLevel()"));
    car->GetWeapons().Select(0);
    CPGameObject* crate = nullptr;
    for (const auto& object : GetLevel()->GetPassiveObjects()) {
      crate = crate ? crate : object.Get();
    }
    ASSERT_NE(crate, nullptr);

    // A dead object's handle, and a live object made right after it (likely
    // at the same address): the handle must never reach it.
    auto* gone = new CPVehicle();
    const void* stale = GetObjectHandle(gone);
    delete gone;
    CPVehicle sentinel;
    sentinel.armour = 50;

    Load(kWalk);
    lua_State* L = m_script->GetState();
    lua_pushstring(L, name);
    lua_setglobal(L, "name");
    SetGlobalHandle(*m_script, "player", car);
    SetGlobalHandle(*m_script, "crate", crate);
    SetGlobalHandle(*m_script, "terrain", GetLevel()->GetTerrain());
    SetGlobalHandleValue(*m_script, "stale", stale);
    Run();
    ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
    EXPECT_EQ(Get("done"), "true");
    EXPECT_EQ(Get("selfResults"), "0") << "more results reported than pushed";
    EXPECT_FLOAT_EQ(sentinel.armour, 50) << "a stale handle reached a live object";
    EXPECT_TRUE(sentinel.IsVisible());
    EXPECT_LE(m_weapons.GetLightningCount(), CPWeaponsSystem::kMaxLightnings);

    // The game runs on: a frame of the shots, then the level goes.
    m_script.reset();
    g_FrameTime = 1.0f / 60;
    m_weapons.Update();
    GetLevel()->Update();
    CPLevel::Destroy();
    m_weapons.ClearShots();
    FlushDeferredDeletes();
  }
}

}  // namespace

// The demo car's gun script fires only while the race runs: the fire key
// under a menu does nothing, and a menu coming up lets go of the trigger.
TEST_F(WeaponScriptFunctions, TheDemoGunScriptFiresOnlyWhileTheRaceRuns) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  Load(TempDir::ReadFile(std::string(BuiltGameDir()) + "/Data/Scripts/weapons.lua"));
  m_script->PushCommand("player_car", HandleToString(GetObjectHandle(car)));
  Run();
  ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
  ASSERT_GE(car->GetWeapons().GetIndex(), 0);
  struct Step {
    const char* command;
    const char* params;
    bool trigger;
  };
  const Step steps[] = {{"key_action", "fire,1", false},  // under the menu
                        {"racing", "1", false},          {"key_action", "fire,1", true},
                        {"racing", "0", false},  // a menu came up
                        {"key_action", "fire,0", false}, {"key_action", "fire,1", false},
                        {"racing", "1", false},          {"key_action", "fire,1", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.params);
    m_script->PushCommand(step.command, step.params);
    Run();
    ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
    EXPECT_EQ(car->GetWeapons().IsTriggerHeld(), step.trigger);
  }
}

TEST_F(WeaponScriptFunctions, ExplosionsAreLaunchedByNameWithOrWithoutADirection) {
  ASSERT_TRUE(
      Exec("Explosion('trasser11', 1, 2, 3)\n"
           "DirectionalExplosion('trasser11', 4, 5, 6, 0, 0, 2)\n"
           "Explosion('nothing', 1, 2, 3)"));
  ASSERT_EQ(m_weapons.GetLiveShots().size(), 2u);
  const CPShot* first = m_weapons.GetLiveShots().front().Get();
  const CPShot* second = m_weapons.GetLiveShots().back().Get();
  EXPECT_EQ(first->GetLaunchPosition(), PVector3(1, 2, 3));
  EXPECT_EQ(first->GetLaunchDirection(), PVector3());
  EXPECT_EQ(second->GetLaunchPosition(), PVector3(4, 5, 6));
  EXPECT_EQ(second->GetLaunchDirection(), PVector3(0, 0, 1));
  // Without a name nothing is launched and the script goes on.
  m_weapons.ClearShots();
  ASSERT_TRUE(
      Exec("Explosion(nil, 1, 2, 3)\n"
           "DirectionalExplosion(nil, 4, 5, 6, 0, 0, 2)\n"
           "Explosion({}, 1, 2, 3)\n"
           "went_on = true"));
  EXPECT_EQ(Get("went_on"), "true");
  EXPECT_TRUE(m_weapons.GetLiveShots().empty());
}

TEST_F(WeaponScriptFunctions, TheBonusListIsKeptByScripts) {
  CPVehicle* car = LoadPlayer();
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(ExecWithCar(car,
                          "AddBonus(car, 7)\nAddBonus(nil, 1)\nAddBonus(car, 2.9)\n"
                          "n = GetBonusesCount()\nlist = GetBonusList()\n"
                          "same = list[1][1] == car and list[2][1] == car\n"
                          "values = list[1][2] .. ' ' .. list[2][2]\n"
                          "EraseBonus(car)\nafter = GetBonusesCount()\n"
                          "AddBonus(car, 1)\nClearBonuses()\ncleared = #GetBonusList()"));
  EXPECT_EQ(Get("n"), "2");
  EXPECT_EQ(Get("same"), "true");
  EXPECT_EQ(Get("values"), "7 2");
  EXPECT_EQ(Get("after"), "0");
  EXPECT_EQ(Get("cleared"), "0");
}

TEST_F(WeaponScriptFunctions, SetBonusDropsTheCheckpointsPickUpByItsChance) {
  const std::string mission = "1 1 1 1 a,100 100 trasser11,100\n1 1 1 1 a,100 0 none,100\n";
  m_gameData.ReadMissionInfo(mission.data(), mission.size(), "mission", nullptr);
  // A chance of 100 always drops; an index the mission lacks drops nothing.
  ASSERT_TRUE(Exec("SetBonus(3, 4, 0)\nSetBonus(3, 4, 2)\nSetBonus(3, 4, -1)"));
  ASSERT_EQ(m_weapons.GetLiveShots().size(), 1u);
  EXPECT_EQ(m_weapons.GetLiveShots().front()->GetLaunchPosition(), PVector3(3, 4, 0));
}

TEST_F(WeaponScriptFunctions, SmartBombSpendsASuperWeaponChargeOnTheFlash) {
  // The game menu's script hears of each charge spent.
  TempDir::WriteFile("data/scripts/gamemenu.lua", "while true do Update() end");
  TempDir::WriteFile("data/scripts/list.dat", "gamemenu t_interface\n");
  ASSERT_TRUE(m_manager->LoadList()) << m_log.Text();
  CPSmartPtr<CPLuaScript> menu = m_manager->GetScript("gamemenu");
  ASSERT_NE(menu, nullptr);
  menu->Start();
  menu->Update();
  m_gameData.SetWorkingSuperWeaponCount(2);
  // Two charges: two flashes; the third call finds none left and does
  // nothing.
  ASSERT_TRUE(Exec("SmartBomb()\nSmartBomb(1, 2, 3)\nSmartBomb()"));
  EXPECT_EQ(m_gameData.GetWorkingCarSetup().superWeaponCount, 0);
  ASSERT_EQ(m_weapons.GetLiveShots().size(), 2u);
  EXPECT_EQ(m_weapons.GetLiveShots().front()->GetPrototypeName(), "super");
  EXPECT_EQ(m_weapons.GetLiveShots().back()->GetPrototypeName(), "super");
  std::vector<std::string> heard;
  while (menu->NextCommand()) {
    const CPScriptCommand* command = menu->GetCurrentCommand();
    std::string params;
    for (const std::string& param : command->params) {
      params += "[" + param + "]";
    }
    heard.push_back(command->command + params);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"update_game_interface", "update_game_interface"}));
}
