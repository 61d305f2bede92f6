/*
 * Lua-callable functions that turn script calls into actions of the weapons system, the level and
 * single vehicles. Each one reads its arguments from the Lua stack by position and fetches the
 * global level, weapons system, render or game data it needs. When that is absent, or a handle
 * names no live object, it does nothing or answers a fixed value. Points arrive as three
 * consecutive numbers read by ScriptPoint. StartLighting makes a lightning crack and hands it to
 * the weapons system, and each UpdateTrasser call advances it one step until the weapons system
 * drops it.
 */
#include "scriptapi/WeaponScriptFunctions.h"

#include <string>

#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/ObjectHandle.h"
#include "engine/script/PScriptManager.h"
#include "engine/script/ScriptValues.h"
#include "level/PLevel.h"
#include "scriptapi/ScriptArguments.h"
#include "vehicles/PVehicle.h"
#include "weapons/PLightningShot.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"

namespace {

// What "StartLighting" gives every crack.
const std::vector<std::string> kLightningParams = {"enemy", "10",         "1.5",
                                                   "1.5",   "razlom.dds", "light_nofog.fx",
                                                   "103",   "sparks",     "morgrath.wav,3d"};
constexpr float kLightningValue = 10.0f;

// Reads the numbers at stack positions first, first+1 and first+2; with first 2 it takes arguments
// 2, 3 and 4, which is why DirectionalExplosion's direction starts at 5.
PVector3 ScriptPoint(lua_State* L, int first) {
  return PVector3(ScriptFloat(L, first), ScriptFloat(L, first + 1), ScriptFloat(L, first + 2));
}

}  // namespace

namespace weaponscript {

int Shot(lua_State* L) {
  size_t size = 0;
  // The name is checked before anything else, so a call without a string name raises a Lua error
  // even when the object or the level is missing.
  const char* text = ScriptCheckString(L, 1, &size);
  const std::string name(text, size);
  auto* object = ScriptObject<CPGameObject>(L, 2);
  CPLevel* level = GetLevel();
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (!object || !level || level->IsStopped() || !weapons) {
    return 0;
  }
  // The script's point is in the object's local frame, and the world matrix turns it into the
  // world launch point; for example (0, 1, 0) on an unrotated object at world (5, 0, 5) lands at
  // (5, 1, 5).
  const PVector3 position = Vec3TransformCoord(ScriptPoint(L, 3), object->GetWorldMatrix());
  weapons->CreateShot(name, position, PVector3(), -1.0f, {}, 0);
  return 0;
}

// Without a name (nil, a table) nothing is launched and the script goes on.
int Explosion(lua_State* L) {
  std::string name;
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (weapons && ScriptString(L, 1, name)) {
    weapons->CreateShot(name, ScriptPoint(L, 2), PVector3(), -1.0f, {}, 0);
  }
  return 0;
}

int DirectionalExplosion(lua_State* L) {
  std::string name;
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (weapons && ScriptString(L, 1, name)) {
    weapons->CreateShot(name, ScriptPoint(L, 2), ScriptPoint(L, 5), -1.0f, {}, 0);
  }
  return 0;
}

int PlayerShot(lua_State*) {
  if (CPLevel* level = GetLevel()) {
    level->SetPlayerFired(true);
  }
  return 0;
}

int SetWeaponPos(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    // The target object is argument 4, after the three point numbers; a missing one is passed on
    // as null.
    level->SetWeaponPos(ScriptPoint(L, 1), ScriptObject<CPGameObject>(L, 4));
  }
  return 0;
}

int SetShot(lua_State* L) {
  CPVehicle* car = ScriptObject<CPVehicle>(L, 1);
  if (!car) {
    return 0;
  }
  // lua_toboolean makes nil and false release the trigger, and any other value holds it.
  car->GetWeapons().SetTrigger(lua_toboolean(L, 2) != 0);
  return 0;
}

int SetMineShot(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->GetWeapons().SetMineTrigger(lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int SetCurrentWeapon(lua_State* L) {
  size_t size = 0;
  // The name is checked before the car, so a missing name is a Lua error even for a missing car.
  const char* text = ScriptCheckString(L, 2, &size);
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->GetWeapons().SetModel(std::string(text, size));
  }
  return 0;
}

int SetPrevWeapon(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->SelectPrevWeapon();
  }
  return 0;
}

int SetNextWeapon(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->SelectNextWeapon();
  }
  return 0;
}

int DamagePlayer(lua_State* L) {
  CPVehicle* car = ScriptObject<CPVehicle>(L, 1);
  // A missing car answers true, the same answer as a car whose armour is not used up, so a script
  // cannot tell the two apart by this value.
  lua_pushboolean(L, car ? car->Damage(ScriptFloat(L, 2)) : true);
  return 1;
}

int KillPlayer(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->Kill();
  }
  return 0;
}

int UpdateTrasser(lua_State* L) {
  auto* crack = ScriptObject<CPLightningShot>(L, 1);
  if (!crack) {
    // -1 is also the state of a crack that has run out, so a script loop that ends on a negative
    // state ends for a dead handle too.
    lua_pushnumber(L, -1);
    return 1;
  }
  CPGameObject* hit = nullptr;
  const int state = crack->Step(&hit);
  // Only a growing crack is drawn; it is added to the current render block on each call, so it is
  // drawn only on frames in which the script calls this.
  if (state == 1) {
    CPRender* render = GetRender();
    if (CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr) {
      block->AddObjectTree(crack);
    }
  } else if (CPWeaponsSystem* weapons = GetWeaponsSystem(); weapons && state < 0) {
    // A crack that ran its length is of no further use; its handle now names
    // nothing. One that hit a car stays, and keeps answering the hit.
    weapons->DropLightning(crack);
  }
  lua_pushnumber(L, state);
  // The hit car is pushed as a second result only when Step reported one; otherwise the script
  // gets just the state.
  if (!hit) {
    return 1;
  }
  PushObjectHandle(L, hit);
  return 2;
}

int StartLighting(lua_State* L) {
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  const char* name = lua_tostring(L, 1);
  if (!weapons) {
    PushObjectHandle(L, nullptr);
    return 1;
  }
  // A name that is not a string or number comes back null from lua_tostring and gives the crack an
  // empty name.
  auto* crack = new CPLightningShot(name ? name : "");
  crack->SetKindWord("lightning");
  CPShotParamReader params(kLightningParams);
  crack->SetParams(params);
  crack->Launch(ScriptPoint(L, 2), ScriptPoint(L, 5), kLightningValue, {}, 0);
  // The weapons system keeps the crack between calls until UpdateTrasser drops it once it has run
  // out.
  weapons->KeepLightning(crack);
  PushObjectHandle(L, crack);
  return 1;
}

int SmartBomb(lua_State*) {
  CPGameData* data = GetGameData();
  // A count of zero or less returns before anything happens, so a count that starts at zero or
  // more never goes below zero through here.
  if (!data || data->GetWorkingCarSetup().superWeaponCount <= 0) {
    return 0;
  }
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->CreateShot("super", PVector3(), PVector3(), -1.0f, {}, 0);
  }
  // The charge is taken off even without a weapons system, when no shot was made; for example a
  // count of 2 becomes 1.
  data->SetWorkingSuperWeaponCount(data->GetWorkingCarSetup().superWeaponCount - 1);
  if (CPScriptManager* scripts = GetScriptManager()) {
    // Lets the game menu script refresh what it shows after the count changes.
    scripts->SendCommandToScript("gamemenu", "update_game_interface", "");
  }
  return 0;
}

}  // namespace weaponscript
