#include "scriptapi/LevelScriptFunctions.h"

#include <lua.hpp>

#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "level/PLevel.h"
#include "particles/PParticlesManager.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/WeaponScriptFunctions.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameObject.h"

namespace {

int InitLevel(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  // A level that exists is deleted first, so it is neither lost nor left
  // running under a new one.
  CPLevel::Create()->Load(name ? name : "");
  return 0;
}

int StartLevel(lua_State*) {
  if (CPLevel* level = GetLevel()) {
    level->Start();
  }
  return 0;
}

int StopLevel(lua_State*) {
  if (CPLevel* level = GetLevel()) {
    if (CPParticlesManager* particles = GetParticlesManager()) {
      particles->ClearAll();
    }
    if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
      weapons->ClearShots();
    }
    level->Stop();
  }
  return 0;
}

int DeleteLevel(lua_State*) {
  CPLevel::Destroy();
  return 0;
}

// "GetPlayerPosition"() -> the player car's position; (0, 0, 0) without a
// level or a car.
int GetPlayerPosition(lua_State* L) {
  CPLevel* level = GetLevel();
  const CPGameObject* player = level ? level->GetPlayerObject() : nullptr;
  ScriptPushVector(L, player ? player->GetPosition() : PVector3());
  return 3;
}

int StopGlobalTimer(lua_State*) {
  if (CPGlobalTimer* timer = CPGlobalTimer::Instance()) {
    timer->Stop();
  }
  g_FrameTime = 0.0f;
  return 0;
}

int StartGlobalTimer(lua_State*) {
  CPKernel* kernel = GetKernel();
  if (CPGlobalTimer* timer = CPGlobalTimer::Instance(); kernel && timer) {
    kernel->AddTask(timer);
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"InitLevel", InitLevel},
    {"StartLevel", StartLevel},
    {"StopLevel", StopLevel},
    {"DeleteLevel", DeleteLevel},
    {"GetPlayerPosition", GetPlayerPosition},
    {"StartLighting", weaponscript::StartLighting},
    {"StopGlobalTimer", StopGlobalTimer},
    {"StartGlobalTimer", StartGlobalTimer},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* LevelScriptFunctions() {
  return kFunctions;
}
