/*
 * Lua C functions that create, start, stop and delete the level, read mission checkpoints, report
 * the player car's position, the level's size, object visibility and the weather setting, and stop
 * or restart the frame timer. Each one reads its arguments from the Lua stack, reaches the shared
 * level, game data, kernel and timer through their global getters, and returns how many values it
 * pushed. kFunctions combines these with enemy, bonus, weapon and race functions into one
 * null-terminated table, which LevelScriptFunctions hands out. Functions that need a level do
 * nothing until InitLevel has made one.
 */
#include "scriptapi/LevelScriptFunctions.h"

#include <lua.hpp>

#include <string>

#include "Render/PBaseCamera.h"
#include "engine/ObjectHandle.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "particles/PParticlesManager.h"
#include "scriptapi/AIScriptFunctions.h"
#include "scriptapi/BonusScriptFunctions.h"
#include "scriptapi/EnemyScriptFunctions.h"
#include "scriptapi/RaceScriptFunctions.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/WeaponScriptFunctions.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PGameObject.h"

namespace {

int InitLevel(lua_State* L) {
  // lua_tostring answers null for an argument that is neither a string nor a number, and the empty
  // name is loaded then; a number argument is converted to its text.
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
    // The state is read before Stop so that the event is counted only when this call moved a
    // loaded, running level to stopped; a second StopLevel in a row counts nothing.
    const bool running = level->IsLoaded() && !level->IsStopped();
    // Particles and shots are cleared on every call, even when the level was not running.
    if (CPParticlesManager* particles = GetParticlesManager()) {
      particles->ClearAll();
    }
    if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
      weapons->ClearShots();
    }
    level->Stop();
    if (running && level->IsStopped()) {
      CPEventCounts::Count("level.stop");
    }
  }
  return 0;
}

int DeleteLevel(lua_State*) {
  CPLevel::Destroy();
  return 0;
}

int SetLevelTransportCount(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    // Nothing else is done with the value here; without game data it is dropped.
    data->transportCount = ScriptInt(L, 1);
  }
  return 0;
}

// "LoadMissionInfo"(file): "Data\Levels\<file>", its sources placed at the
// level's named sources. A name with a NUL byte names no file.
int LoadMissionInfo(lua_State* L) {
  CPLevel* level = GetLevel();
  CPGameData* data = GetGameData();
  std::string name;
  // The NUL test runs on the whole std::string, which keeps bytes after an embedded NUL that a C
  // string would cut off.
  if (level && data && ScriptString(L, 1, name) && name.find('\0') == std::string::npos) {
    data->LoadMissionInfo(name, &level->GetNamedSources());
  }
  return 0;
}

// "GetCheckPointInfo"(index) -> values 2, 3 and 4, then value 1 of the
// mission's checkpoint record; nothing for an index outside the records.
int GetCheckPointInfo(lua_State* L) {
  const CPGameData* data = GetGameData();
  const int32_t index = ScriptInt(L, 1);
  // The sign is tested before the size_t cast; with 3 records, index 2 pushes four numbers, while
  // 3 or -1 push nothing.
  if (!data || index < 0 || size_t(index) >= data->GetCheckpoints().size()) {
    return 0;
  }
  const CPMissionCheckpoint& checkpoint = data->GetCheckpoints()[size_t(index)];
  lua_pushnumber(L, checkpoint.value2);
  lua_pushnumber(L, checkpoint.value3);
  lua_pushnumber(L, checkpoint.value4);
  lua_pushnumber(L, checkpoint.value1);
  return 4;
}

int GetCheckPointsCount(lua_State* L) {
  const CPGameData* data = GetGameData();
  // With no game data the count is 0 rather than nothing, so the script always receives one
  // number.
  lua_pushnumber(L, data ? double(data->GetCheckpoints().size()) : 0.0);
  return 1;
}

int ChangeCheckpointPosition(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (CPGameObject* shown = level ? level->GetShownCheckpoint() : nullptr) {
    // Only x and y come from the script and z is always 0; UpdateTransform follows the move so the
    // marker's transform matches its new position.
    shown->SetPosition(PVector3(ScriptFloat(L, 1), ScriptFloat(L, 2), 0));
    shown->UpdateTransform();
  }
  return 0;
}

int ShowCheckPoint(lua_State*) {
  if (CPLevel* level = GetLevel()) {
    level->ShowCheckPoint();
  }
  return 0;
}

// "GetPlayerPosition"() -> the player car's position; (0, 0, 0) without a
// level or a car.
int GetPlayerPosition(lua_State* L) {
  CPLevel* level = GetLevel();
  const CPGameObject* player = level ? level->GetPlayerObject() : nullptr;
  // The 3 returned counts the vector's x, y and z; the zero vector is pushed when there is no
  // level or no player object.
  ScriptPushVector(L, player ? player->GetPosition() : PVector3());
  return 3;
}

int GetLevelSize(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  // Two numbers, X extent then Y extent; without a level nothing is pushed.
  lua_pushnumber(L, level->GetExtentX());
  lua_pushnumber(L, level->GetExtentY());
  return 2;
}

// "CheckVisible"(object) -> the level's view camera sees the object's query
// box.
int CheckVisible(lua_State* L) {
  const CPLevel* level = GetLevel();
  const CPCamera* camera = level ? level->GetCameraObject() : nullptr;
  const CPGameObject* object = ScriptObject<CPGameObject>(L, 1);
  bool visible = false;
  if (camera && object) {
    const CPAxisBox& box = object->GetQueryBox();
    // The box's min and max corners are tested against the view camera of the level's camera
    // object; without a camera or a valid object the answer stays false.
    visible = camera->GetViewCamera()->IsBoxVisible(box.min, box.max);
  }
  lua_pushboolean(L, visible);
  return 1;
}

int IsWeather(lua_State* L) {
  // Any nonzero weather setting counts as true.
  lua_pushboolean(L, g_Settings.weather != 0);
  return 1;
}

int StopGlobalTimer(lua_State*) {
  if (CPGlobalTimer* timer = CPGlobalTimer::Instance()) {
    timer->Stop();
  }
  // The frame time is zeroed even when there is no timer instance.
  g_FrameTime = 0.0f;
  return 0;
}

int StartGlobalTimer(lua_State*) {
  CPKernel* kernel = GetKernel();
  // The timer is added only when both the kernel and the timer exist; otherwise the call does
  // nothing.
  if (CPGlobalTimer* timer = CPGlobalTimer::Instance(); kernel && timer) {
    kernel->AddTask(timer);
  }
  return 0;
}

using namespace scriptfn;

// Some functions appear under two names (ClearTimer and ClearGlobalTimer, GetCurrentRace and
// GetCurrentMission, SetCurrentRace and SetCurrentMission); the final null pair ends the table for
// whoever walks it.
const luaL_Reg kFunctions[] = {
    {"InitLevel", InitLevel},
    {"StartLevel", StartLevel},
    {"StopLevel", StopLevel},
    {"DeleteLevel", DeleteLevel},
    {"SetLevelTransportCount", SetLevelTransportCount},
    {"LoadMissionInfo", LoadMissionInfo},
    {"GetCheckPointInfo", GetCheckPointInfo},
    {"GetCheckPointsCount", GetCheckPointsCount},
    {"ChangeCheckpointPosition", ChangeCheckpointPosition},
    {"ShowCheckPoint", ShowCheckPoint},
    {"AddEnemy", enemyscript::AddEnemy},
    {"GetEnemyData", ScriptNative<enemyscript::GetEnemyData>},
    {"GetEnemyType", ScriptNative<enemyscript::GetEnemyType>},
    {"GetPositionForEnemy", enemyscript::GetPositionForEnemy},
    {"IsEnemySourceNear", enemyscript::IsEnemySourceNear},
    {"GetPlayerPosition", GetPlayerPosition},
    {"GetAICount", enemyscript::GetAICount},
    {"SetBonus", bonusscript::SetBonus},
    {"SmartBomb", weaponscript::SmartBomb},
    {"AddBonus", bonusscript::AddBonus},
    {"EraseBonus", bonusscript::EraseBonus},
    {"GetBonusList", bonusscript::GetBonusList},
    {"GetBonusesCount", bonusscript::GetBonusesCount},
    {"ClearBonuses", bonusscript::ClearBonuses},
    {"StartLighting", weaponscript::StartLighting},
    {"CheckIntersection", enemyscript::CheckIntersection},
    {"GetNearestDawnguardPlayer", enemyscript::GetNearestDawnguardPlayer},
    {"GetNearestDuskguardPlayer", enemyscript::GetNearestDuskguardPlayer},
    {"IsLightLeft", enemyscript::IsLightLeft},
    {"IsDarkLeft", enemyscript::IsDarkLeft},
    {"GetLevelSize", GetLevelSize},
    {"CheckVisible", CheckVisible},
    {"GetPlayerSplineAngle", GetPlayerSplineAngle},
    {"GetSplineLinePoint", GetSplineLinePoint},
    {"GetSplineLineCount", GetSplineLineCount},
    {"GetClosestLineCenter", GetClosestLineCenter},
    {"SetLevelTime", SetLevelTime},
    {"ClearLevelTimers", ClearLevelTimers},
    {"SetUpdateTime", SetUpdateTime},
    {"IsRaceStarted", IsRaceStarted},
    {"SetLevelStarted", SetLevelStarted},
    {"IsWeather", IsWeather},
    {"SetTimeBonus", SetTimeBonus},
    {"GetFullTime", GetFullTime},
    {"GetTime", GetTime},
    {"GetTime2", GetTime2},
    {"GetFormattedTime", GetFormattedTime},
    {"GetRoundsNumber", GetRoundsNumber},
    {"GetCurrentRound", GetCurrentRound},
    {"SetNumRounds", SetNumRounds},
    {"UpdateRoundsTime", UpdateRoundsTime},
    {"SetRoundTime", SetRoundTime},
    {"GetRoundTime", GetRoundTime},
    {"ClearTimer", ClearGlobalTimer},
    {"ClearGlobalTimer", ClearGlobalTimer},
    {"StopGlobalTimer", StopGlobalTimer},
    {"StartGlobalTimer", StartGlobalTimer},
    {"GetCurrentMission", GetCurrentMission},
    {"GetCurrentRace", GetCurrentMission},
    {"SetCurrentMission", SetCurrentMission},
    {"SetCurrentRace", SetCurrentMission},
    {"GetNumRacesPassed", GetNumRacesPassed},
    {"SetNumRacesPassed", SetNumRacesPassed},
    {nullptr, nullptr},
};

}  // namespace

// The array is static, so the returned pointer stays valid for the program's lifetime.
const luaL_Reg* LevelScriptFunctions() {
  return kFunctions;
}
