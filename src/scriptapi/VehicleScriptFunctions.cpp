/*
 * Binds the vehicle, player and tuning Lua functions, plus functions imported from the weapon and
 * scene-object modules, into one registration table. Most functions find the player's car through
 * PlayerVehicle, or take a car handle from an argument through Vehicle. With no level or no such
 * car they do nothing or answer nothing. Pup and Pdown move the renderer's tuning index. Pleft and
 * Pright then step the value that index selects in the player car's tuning, through TuningValue's
 * table.
 */
#include "scriptapi/VehicleScriptFunctions.h"

#include <algorithm>
#include <string>

#include "Render/PRender.h"
#include "ai/AI_Task.h"
#include "engine/Helpers.h"
#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/ScriptValues.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "profile/PProfile.h"
#include "scriptapi/AIScriptFunctions.h"
#include "scriptapi/SceneObjectScriptFunctions.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/WeaponScriptFunctions.h"
#include "vehicles/PCar.h"
#include "vehicles/PVehicle.h"
#include "world/PCarRoster.h"
#include "world/PGameData.h"
#include "world/PPhysicData.h"

namespace {

constexpr uint32_t kLineColour = 0xFFFF0000;
// It is negative so that StopPlayerCar pushes against the car's forward direction.
constexpr float kStopImpulse = -4;
// The valid tuning indices are 0 through 18, one for each of the 19 entries in TuningValue's
// table.
constexpr int32_t kLastTuningIndex = 18;

// The asset key of a display key; a key outside the roster stays as it is.
std::string AssetKey(const std::string& display) {
  // Looks the name up as a display key and returns that model's asset key. Any other text passes
  // through unchanged.
  const CPCarModel* model = FindCarModelByDisplayKey(display);
  return model ? model->key : display;
}

// The level's player vehicle; null without a level or a vehicle.
CPVehicle* PlayerVehicle() {
  CPLevel* level = GetLevel();
  // The cast yields null when the player object is not a vehicle.
  return level ? dynamic_cast<CPVehicle*>(level->GetPlayerObject()) : nullptr;
}

CPVehicle* Vehicle(lua_State* L, int index) {
  return ScriptObject<CPVehicle>(L, index);
}

PVector3 Forward3(const CPVehicle& car) {
  const PVector4 forward = car.GetCarForward();
  return PVector3(forward.x, forward.y, forward.z);
}

// (0, -1, 0) turned by the car's orientation, unit length.
PVector3 Heading(const CPGameObject& car) {
  return Vec3Normalize(
      Vec3TransformCoord(PVector3(0, -1, 0), MatrixRotationQuaternion(car.GetOrientation())));
}

float Mass(const CPGameObject* car) {
  const CPPhysicData* data = car ? car->GetPhysicData() : nullptr;
  return data ? data->GetMass() : 0.0f;
}

// "SetCarParams"(car, throttle, steering). A car that a computer player
// drives takes its input from the computer player alone.
int SetCarParams(lua_State* L) {
  CPVehicle* car = Vehicle(L, 1);
  const AI_Task* ai = GetAITask();
  // Script input reaches only a car that no AI controller drives.
  if (car && !(ai && ai->FindController(car))) {
    car->SetDriveInput(ScriptFloat(L, 2), ScriptFloat(L, 3));
  }
  return 0;
}

// "GetActiveCar"() -> the player car's display key, "" for an unknown key.
int GetActiveCar(lua_State* L) {
  const CPProfile* profile = GetProfile();
  const CPCarModel* model = profile ? FindCarModel(profile->GetPlayerCarName()) : nullptr;
  lua_pushstring(L, model ? model->displayKey : "");
  return 1;
}

// "ActivateAbilities"() -> the player car's ability count and the maximum.
int ActivateAbilities(lua_State* L) {
  const CPVehicle* car = PlayerVehicle();
  const CPGameData* data = GetGameData();
  if (!car || !data) {
    return 0;
  }
  lua_pushnumber(L, car->GetAbilityCount());
  lua_pushnumber(L, data->maxAbilityCount);
  return 2;
}

int GetPlayerSpeed(lua_State* L) {
  const CPLevel* level = GetLevel();
  lua_pushnumber(L, level ? level->GetPlayerSpeed() : 0.0f);
  return 1;
}

int SetTemp(lua_State* L) {
  const lua_Number scale = lua_tonumber(L, 1);
  // NaN fails both comparisons, so it is rejected along with values outside 0 to kMaxTimeScale.
  if (!(scale >= 0 && scale <= kMaxTimeScale)) {
    return ScriptArgError(L, 1,
                          lua_pushfstring(L, "a time scale from 0 to %d expected, got %f",
                                          int(kMaxTimeScale), scale));
  }
  g_TimeScale = float(scale);
  return 0;
}

int GetTemp(lua_State* L) {
  lua_pushnumber(L, g_TimeScale);
  return 1;
}

// "PlayerNitro"(strength [, duration]): one push, or with a duration a run.
int PlayerNitro(lua_State* L) {
  CPVehicle* car = PlayerVehicle();
  if (!car) {
    return 0;
  }
  // With a second argument it calls StartNitro with strength and duration. With one argument it
  // gives a single NitroImpulse.
  if (lua_gettop(L) >= 2) {
    car->StartNitro(ScriptFloat(L, 1), ScriptFloat(L, 2));
  } else {
    car->NitroImpulse(ScriptFloat(L, 1));
  }
  return 0;
}

// "PlayerApplyImpulse"([x, y, z,] ix, iy, iz).
int PlayerApplyImpulse(lua_State* L) {
  CPVehicle* car = PlayerVehicle();
  if (!car) {
    return 0;
  }
  // Four or more arguments mean a point in arguments 1-3 and an impulse in arguments 4-6.
  // Otherwise the impulse in arguments 1-3 acts at the car's position.
  if (lua_gettop(L) >= 4) {
    car->ApplyImpulse(ScriptVector(L, 1), ScriptVector(L, 4));
  } else {
    car->ApplyImpulse(car->GetPosition(), ScriptVector(L, 1));
  }
  return 0;
}

// True when the player's car travels away from the chase camera, within a
// right angle of the camera's line of sight.
int IsPlayerMoveForward(lua_State* L) {
  CPLevel* level = GetLevel();
  const CPVehicle* car = PlayerVehicle();
  const CPCamera* camera = level ? level->GetCameraObject() : nullptr;
  if (!car || !camera) {
    return 0;
  }
  const PVector3& eye = camera->GetViewCamera()->GetEye();
  const PVector3& target = camera->IsFixed() ? camera->GetFixedTarget() : camera->GetFocus();
  const float angle = SafeAcos(Vec3Dot(Vec3Normalize(Forward3(*car)), Vec3Normalize(target - eye)));
  // This is true when the angle is at most π/2. Example: a dot product of 0.5 gives π/3, so true;
  // a dot product of -0.5 gives 2π/3, so false.
  lua_pushboolean(L, angle + kPi / 2 <= kPi);
  return 1;
}

int IsPlayerMovingBackwards(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  lua_pushboolean(L, level->IsPlayerMovingBackwards());
  return 1;
}

int DrawLine(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->AddLine(kLineColour, ScriptVector(L, 1), ScriptVector(L, 4));
  }
  return 0;
}

int StopPlayerCar(lua_State*) {
  if (CPVehicle* car = PlayerVehicle()) {
    // The impulse is the car's forward vector scaled by -4, acting at the car's own position.
    car->ApplyImpulse(car->GetPosition(), Forward3(*car) * kStopImpulse);
  }
  return 0;
}

int GetPlayerDirection(lua_State* L) {
  const CPVehicle* car = PlayerVehicle();
  if (!car) {
    return 0;
  }
  // ScriptPushVector pushes x, y and z, hence 3 results.
  ScriptPushVector(L, Heading(*car));
  return 3;
}

// "GetPlayerMass"([car]): with an argument that car's mass (0 for a missing
// car), else the player car's.
int GetPlayerMass(lua_State* L) {
  const CPVehicle* player = PlayerVehicle();
  if (!player) {
    return 0;
  }
  // With any argument, that argument's car is used. A handle that is no vehicle gives mass 0.
  // Without a player car nothing is answered, even when an argument is given.
  lua_pushnumber(L, Mass(lua_gettop(L) >= 1 ? Vehicle(L, 1) : player));
  return 1;
}

int SetAbilitiesCount(lua_State* L) {
  if (CPVehicle* car = PlayerVehicle()) {
    car->SetAbilityCount(ScriptInt(L, 1));
  }
  return 0;
}

void Lock(CPGameObject* object, bool on) {
  if (auto* car = dynamic_cast<CPVehicle*>(object)) {
    car->Lock(on);
  }
}

int LockPlayers(lua_State* L) {
  CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  const bool on = lua_toboolean(L, 1) != 0;
  // The player is locked on its own here, then every car in the level's car list is locked too.
  Lock(level->GetPlayerObject(), on);
  for (const CPSmartPtr<CPGameObject>& car : level->GetCars()) {
    Lock(car.Get(), on);
  }
  return 0;
}

int LockPlayer(lua_State* L) {
  if (CPVehicle* car = PlayerVehicle()) {
    car->Lock(lua_toboolean(L, 1) != 0);
  }
  return 0;
}

// "ThrowPlayer"(car): a light-side car is thrown up from behind its middle.
int ThrowPlayer(lua_State* L) {
  CPVehicle* car = Vehicle(L, 1);
  if (!car || !(car->GetFlags() & kVehicleLightSide)) {
    return 0;
  }
  const PVector3 forward = Heading(*car);
  const float mass = Mass(car);
  const CPCarRules& rules = CarRules(car->GetModelName());
  // The impulse is applied throwLever behind the middle along the heading, and points straight up
  // along z. Scaling the lift by mass gives every car the same speed change. Example: a mass of
  // 1000 and a throwLift of 5 give an upward impulse of 5000.
  car->ApplyImpulse(car->GetPosition() - forward * rules.throwLever,
                    PVector3(0, 0, rules.throwLift * mass));
  return 0;
}

int GetPlayerDamage(lua_State* L) {
  const CPVehicle* car = PlayerVehicle();
  if (!car) {
    return 0;
  }
  lua_pushnumber(L, car->damageLevel);
  return 1;
}

int SetMaxAbilityCount(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->maxAbilityCount = ScriptInt(L, 1);
  }
  return 0;
}

int GetPlayerMana(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->mana);
  return 1;
}

int SetPlayerMana(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->mana = ScriptInt(L, 1);
  }
  return 0;
}

// "IsDead"() -> the player car is wrecked; true without one.
int IsDead(lua_State* L) {
  const CPVehicle* car = PlayerVehicle();
  lua_pushboolean(L, !car || car->wrecked);
  return 1;
}

// "IsPlayerDead"([display key]) -> the player car's, or the named car's,
// damage has reached 100.
int IsPlayerDead(lua_State* L) {
  CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  const CPVehicle* player = PlayerVehicle();
  std::string display;
  // With no argument, only the player car is checked; no car at all counts as not dead.
  if (lua_gettop(L) < 1) {
    lua_pushboolean(L, player && player->HasWreckDamage());
    return 1;
  }
  ScriptString(L, 1, display);
  const std::string key = AssetKey(display);
  const CPVehicle* found = nullptr;
  // The first car in the list with that asset key wins. The player is tried only when no listed
  // car matches.
  for (const CPSmartPtr<CPGameObject>& object : level->GetCars()) {
    const auto* car = dynamic_cast<const CPVehicle*>(object.Get());
    if (car && car->GetModelName() == key) {
      found = car;
      break;
    }
  }
  if (!found && player && player->GetModelName() == key) {
    found = player;
  }
  lua_pushboolean(L, found && found->HasWreckDamage());
  return 1;
}

int IsInGloom(lua_State* L) {
  const CPVehicle* car = Vehicle(L, 1);
  lua_pushboolean(L, car && car->inGloom);
  return 1;
}

// "IsDamageMsg"() -> the player crossed the finish, or was announced beaten.
int IsDamageMsg(lua_State* L) {
  const CPLevel* level = GetLevel();
  const CPVehicle* car = PlayerVehicle();
  lua_pushboolean(L, level && (level->IsFinished() || (car && car->defeatAnnounced)));
  return 1;
}

int GetNitro(lua_State* L) {
  const CPVehicle* car = PlayerVehicle();
  const CPCar* model = car ? car->GetCar() : nullptr;
  if (!model) {
    return 0;
  }
  lua_pushnumber(L, model->GetNitroCharge());
  return 1;
}

int Pup(lua_State*) {
  if (CPRender* render = GetRender()) {
    // The index moves down one and stops at 0.
    render->SetTuningIndex(std::max(render->GetTuningIndex() - 1, 0));
  }
  return 0;
}

int Pdown(lua_State*) {
  if (CPRender* render = GetRender()) {
    // The index moves up one and stops at kLastTuningIndex, which is 18.
    render->SetTuningIndex(std::min(render->GetTuningIndex() + 1, kLastTuningIndex));
  }
  return 0;
}

// The player car's value that the tuning index selects, and its step.
float* TuningValue(CPCarTuning& t, int32_t index, float* step) {
  // Each entry pairs a member pointer into CPCarTuning with the amount that one step changes it.
  struct Entry {
    float CPCarTuning::*value;
    float step;
  };
  static const Entry kEntries[kLastTuningIndex + 1] = {
      {&CPCarTuning::sensorXOffset, 0.01f},
      {&CPCarTuning::sensorHeight, 0.01f},
      {&CPCarTuning::sensorLength, 0.01f},
      {&CPCarTuning::wheelRadius, 0.01f},
      {&CPCarTuning::frontMinRadius, 0.01f},
      {&CPCarTuning::backMinRadius, 0.01f},
      {&CPCarTuning::frontSpring, 1},
      {&CPCarTuning::backSpring, 1},
      {&CPCarTuning::damping, 10},
      {&CPCarTuning::maxFrontSpeed, 1},
      {&CPCarTuning::maxRearSpeed, 1},
      {&CPCarTuning::frontFriction, 1},
      {&CPCarTuning::backFriction, 1},
      {&CPCarTuning::slide, 0.05f},
      {&CPCarTuning::forwardAcceleration, 1},
      {&CPCarTuning::reverseAcceleration, 1},
      {&CPCarTuning::brake, 0.1f},
      {&CPCarTuning::yawInertia, 0.05f},
      {&CPCarTuning::pitchInertia, 0.05f},
  };
  // An out-of-range index yields null, and *step is left untouched.
  if (index < 0 || index > kLastTuningIndex) {
    return nullptr;
  }
  *step = kEntries[index].step;
  return &(t.*kEntries[index].value);
}

// Steps the selected tuning value of the player's car by `sign` steps.
void Tune(float sign) {
  CPVehicle* car = PlayerVehicle();
  CPCar* model = car ? car->GetCar() : nullptr;
  CPRender* render = GetRender();
  float step = 0;
  // Without a car model or a renderer there is no value, and nothing changes.
  float* value =
      model && render ? TuningValue(model->GetTuning(), render->GetTuningIndex(), &step) : nullptr;
  if (value) {
    *value += sign * step;
  }
}

int Pleft(lua_State*) {
  Tune(-1);
  return 0;
}

int Pright(lua_State*) {
  Tune(1);
  return 0;
}

// "SetBrake"(car, on).
int SetBrake(lua_State* L) {
  if (CPVehicle* car = Vehicle(L, 1)) {
    car->Brake(lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int Spawn(lua_State* L) {
  if (CPVehicle* car = Vehicle(L, 1)) {
    car->Respawn(true);
  }
  return 0;
}

using namespace scriptfn;
using namespace weaponscript;

// Several entries come from the scriptfn and weaponscript namespaces. SetPosition and ApplyImpulse
// are qualified so that the scriptfn functions are the ones bound.
const luaL_Reg kFunctions[] = {
    {"Shot", Shot},
    {"Explosion", Explosion},
    {"DirectionalExplosion", DirectionalExplosion},
    {"CrossPlayerRay", CrossPlayerRay},
    {"CrossInterfaceRay", CrossInterfaceRay},
    {"SetCarParams", SetCarParams},
    {"SetWeaponPos", SetWeaponPos},
    {"GetActiveCar", GetActiveCar},
    {"ActivateAbilities", ActivateAbilities},
    {"GetPlayerSpeed", GetPlayerSpeed},
    {"GetObjectSpeed", GetObjectSpeed},
    {"SetTemp", SetTemp},
    {"GetTemp", GetTemp},
    {"SetPosition", scriptfn::SetPosition},
    {"GetPosition", GetPosition},
    {"SetRotation", SetRotation},
    {"GetBBoxInfo", GetBBoxInfo},
    {"PlayerNitro", PlayerNitro},
    {"PlayerApplyImpulse", PlayerApplyImpulse},
    {"GetAIPositions", GetAIPositions},
    {"IsPlayerMoveForward", IsPlayerMoveForward},
    {"IsPlayerMovingBackwards", IsPlayerMovingBackwards},
    {"UpdateTrasser", UpdateTrasser},
    {"DrawLine", DrawLine},
    {"StopPlayerCar", StopPlayerCar},
    {"GetPlayerDirection", GetPlayerDirection},
    {"GetPlayerMass", GetPlayerMass},
    {"SetAbilitiesCount", SetAbilitiesCount},
    {"LockPlayers", LockPlayers},
    {"LockPlayer", LockPlayer},
    {"ThrowPlayer", ThrowPlayer},
    {"ApplyImpulse", scriptfn::ApplyImpulse},
    {"GetPlayerDamage", GetPlayerDamage},
    {"GetAIDamage", GetAIDamage},
    {"SetMaxAbilityCount", SetMaxAbilityCount},
    {"GetPlayerMana", GetPlayerMana},
    {"SetPlayerMana", SetPlayerMana},
    {"Clone", Clone},
    {"IsDead", IsDead},
    {"IsPlayerDead", IsPlayerDead},
    {"IsInGloom", IsInGloom},
    {"IsDamageMsg", IsDamageMsg},
    {"GetNitro", GetNitro},
    {"Pup", Pup},
    {"Pdown", Pdown},
    {"Pleft", Pleft},
    {"Pright", Pright},
    {"PlayerShot", PlayerShot},
    {"DamagePlayer", DamagePlayer},
    {"KillPlayer", KillPlayer},
    {"FindObject", FindObject},
    {"SetObjectVisible", SetObjectVisible},
    {"SetCurrentWeapon", SetCurrentWeapon},
    {"SetPrevWeapon", SetPrevWeapon},
    {"SetNextWeapon", SetNextWeapon},
    {"SetShot", SetShot},
    {"SetMineShot", SetMineShot},
    {"StartAnimation", StartAnimation},
    {"IsRigid", IsRigid},
    {"Jump", Jump},
    {"SetBrake", SetBrake},
    {"Spawn", Spawn},
    {nullptr, nullptr},
};

}  // namespace

// Returns the static table; the caller stops at the null entry.
const luaL_Reg* VehicleScriptFunctions() {
  return kFunctions;
}

// Exposes the file-local AssetKey lookup to other code.
std::string CarAssetKey(const std::string& display) {
  return AssetKey(display);
}
