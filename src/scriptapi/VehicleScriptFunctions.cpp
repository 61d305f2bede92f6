#include "scriptapi/VehicleScriptFunctions.h"

#include "Render/PRender.h"
#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "level/PLevel.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/WeaponScriptFunctions.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

constexpr uint32_t kLineColour = 0xFFFF0000;

// Asset keys of the car models and the keys the scripts know them by.
constexpr const char* kCarKeys[][2] = {
    {"audi_tt", "audi_tt"},         {"bmw", "bmw_i745"}, {"gaz_3110_main", "gaz_z110"},
    {"volswagen_toureg", "volk_t"}, {"uaz", "uaz_469"},  {"zil_130_", "zil_130"},
};

// The level's player vehicle; null without a level or a vehicle.
CPVehicle* PlayerVehicle() {
  CPLevel* level = GetLevel();
  return level ? dynamic_cast<CPVehicle*>(level->GetPlayerObject()) : nullptr;
}

// "SetCarParams"(car, throttle, steering).
int SetCarParams(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->SetDriveInput(ScriptFloat(L, 2), ScriptFloat(L, 3));
  }
  return 0;
}

// "GetActiveCar"() -> the player car's display key, "" for an unknown key.
int GetActiveCar(lua_State* L) {
  const CPGameData* data = GetGameData();
  const char* display = "";
  for (const auto& keys : kCarKeys) {
    if (data && data->playerCarName == keys[0]) {
      display = keys[1];
    }
  }
  lua_pushstring(L, display);
  return 1;
}

// "PlayerNitro"(strength [, duration]): one push, or with a duration a run.
int PlayerNitro(lua_State* L) {
  CPVehicle* car = PlayerVehicle();
  if (!car) {
    return 0;
  }
  if (lua_gettop(L) >= 2) {
    car->StartNitro(ScriptFloat(L, 1), ScriptFloat(L, 2));
  } else {
    car->NitroImpulse(ScriptFloat(L, 1));
  }
  return 0;
}

// "SetBrake"(car, on).
int SetBrake(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->Brake(lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int SetTemp(lua_State* L) {
  g_TimeScale = ScriptFloat(L, 1);
  return 0;
}

int GetTemp(lua_State* L) {
  lua_pushnumber(L, g_TimeScale);
  return 1;
}

int DrawLine(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->AddLine(kLineColour, PVector3(ScriptFloat(L, 1), ScriptFloat(L, 2), ScriptFloat(L, 3)),
                    PVector3(ScriptFloat(L, 4), ScriptFloat(L, 5), ScriptFloat(L, 6)));
  }
  return 0;
}

using namespace weaponscript;

const luaL_Reg kFunctions[] = {
    {"Shot", Shot},
    {"SetCarParams", SetCarParams},
    {"SetWeaponPos", SetWeaponPos},
    {"GetActiveCar", GetActiveCar},
    {"SetTemp", SetTemp},
    {"GetTemp", GetTemp},
    {"PlayerNitro", PlayerNitro},
    {"UpdateTrasser", UpdateTrasser},
    {"DrawLine", DrawLine},
    {"PlayerShot", PlayerShot},
    {"DamagePlayer", DamagePlayer},
    {"KillPlayer", KillPlayer},
    {"SetCurrentWeapon", SetCurrentWeapon},
    {"SetPrevWeapon", SetPrevWeapon},
    {"SetNextWeapon", SetNextWeapon},
    {"SetShot", SetShot},
    {"SetMineShot", SetMineShot},
    {"SetBrake", SetBrake},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* VehicleScriptFunctions() {
  return kFunctions;
}
