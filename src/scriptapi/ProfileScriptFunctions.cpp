/*
 * Lua C functions for the player profile (new profile, player and profile names, per-level medal
 * results), game data fields (player type, kills, the allUnlocked flag) and the level's three
 * medal times. Each reaches the profile, game data or level through its global getter and does
 * nothing or pushes nothing when that object is missing. Medal lookups check their index and log
 * an out-of-range one instead of answering. ProfileScriptFunctions hands out the null-terminated
 * table.
 */
#include "scriptapi/ProfileScriptFunctions.h"

#include <string>

#include "engine/ObjectHandle.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/script/ScriptResults.h"
#include "level/PLevel.h"
#include "profile/PProfile.h"
#include "scriptapi/ScriptArguments.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

int InitPlayer(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->LoadPlayer();
  }
  return 0;
}

// Answers whether the new profile was written: with every slot taken it is
// not, as "SaveGame" answers.
int NewPlayer(lua_State* L) {
  CPProfile* profile = GetProfile();
  std::string name;
  if (!profile || !ScriptString(L, 1, name)) {
    return 0;
  }
  // The profile is restarted before the name is set, so the name goes into the fresh profile that
  // SaveGame then writes; a non-string name pushes nothing.
  profile->StartNewProfile();
  profile->SetPlayerCarName(name);
  lua_pushboolean(L, profile->SaveGame());
  return 1;
}

int SetPlayerName(lua_State* L) {
  CPProfile* profile = GetProfile();
  std::string name;
  if (profile && ScriptString(L, 1, name)) {
    profile->SetPlayerCarName(name);
  }
  return 0;
}

void GetPlayerName(lua_State* L, CScriptResults& results) {
  // Any argument, even nil, selects the car form, and a failed lookup answers the empty string;
  // with no argument, the profile's car name is used, and nothing is returned without a profile.
  if (lua_gettop(L) >= 1) {
    const CPVehicle* car = ScriptObject<CPVehicle>(L, 1);
    results.AddString(car ? car->GetModelName() : std::string_view());
    return;
  }
  if (const CPProfile* profile = GetProfile()) {
    results.AddString(profile->GetPlayerCarName());
  }
}

int SetProfileName(lua_State* L) {
  CPProfile* profile = GetProfile();
  std::string name;
  if (profile && ScriptString(L, 1, name)) {
    profile->SetProfileName(name);
  }
  return 0;
}

int GetProfileName(lua_State* L) {
  const CPProfile* profile = GetProfile();
  if (!profile) {
    return 0;
  }
  const std::string& name = profile->GetProfileName();
  // lua_pushlstring with the length keeps any NUL bytes inside the name.
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

int SetPlayerType(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    // true stores 10; false, nil or no argument stores 9.
    data->playerType = lua_toboolean(L, 1) ? 10 : 9;
  }
  return 0;
}

int ClearGameData(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->Clear();
  }
  return 0;
}

int SetKills(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->kills = ScriptInt(L, 1);
  }
  return 0;
}

int SetDifficulty(lua_State* L) {
  // SetDifficulty and GetDifficulty share g_Settings.cam_speed: any nonzero integer set here reads
  // back as true.
  g_Settings.cam_speed = ScriptInt(L, 1);
  return 0;
}

int GetDifficult(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  // GetDifficult and SetDifficult share the game data's allUnlocked flag, which is read back as 1
  // or 0.
  lua_pushnumber(L, data->allUnlocked ? 1 : 0);
  return 1;
}

int SetDifficult(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->allUnlocked = lua_toboolean(L, 1) != 0;
    // LoadDifficulty runs after the flag is stored, so the flag already holds its new value when
    // it runs.
    data->LoadDifficulty();
  }
  return 0;
}

int GetDifficulty(lua_State* L) {
  lua_pushboolean(L, g_Settings.cam_speed != 0);
  return 1;
}

int SetMedalTimes(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    // Arguments 1 to 3 become medal times 0 to 2, in that order.
    level->SetMedalTimes({ScriptFloat(L, 1), ScriptFloat(L, 2), ScriptFloat(L, 3)});
  }
  return 0;
}

int GetMedalTime(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  const int32_t index = ScriptInt(L, 1);
  // Only indices 0, 1 and 2 exist; index 3 is logged and nothing is pushed.
  if (index < 0 || index > 2) {
    CPLog::Instance().Write(0, "GetMedalTime: there is no medal time %d (0 to 2)\n", index);
    return 0;
  }
  lua_pushnumber(L, level->GetMedalTimes()[size_t(index)]);
  return 1;
}

int SetLevelMedalTime(lua_State* L) {
  if (CPProfile* profile = GetProfile()) {
    profile->SetLevelMedalTime(ScriptInt(L, 1), ScriptFloat(L, 2), ScriptInt(L, 3));
  }
  return 0;
}

int GetLevelMedalTime(lua_State* L) {
  const CPProfile* profile = GetProfile();
  if (!profile) {
    return 0;
  }
  const int32_t level = ScriptInt(L, 1);
  // Indices from 0 up to kLevelCount - 1 are accepted; any other index is logged and nothing is
  // pushed.
  if (level < 0 || level >= CPProfile::kLevelCount) {
    CPLog::Instance().Write(0, "GetLevelMedalTime: there is no level %d (0 to 14)\n", level);
    return 0;
  }
  const CPMedalResult& entry = profile->GetMedals()[size_t(level)];
  // Two values, the stored time followed by the medal.
  lua_pushnumber(L, entry.time);
  lua_pushnumber(L, entry.medal);
  return 2;
}

int GetMedalsCount(lua_State* L) {
  const CPProfile* profile = GetProfile();
  if (!profile) {
    return 0;
  }
  // The integer argument is passed unchanged to the profile's count.
  lua_pushnumber(L, profile->GetMedalsCount(ScriptInt(L, 1)));
  return 1;
}

// The final null pair ends the table.
const luaL_Reg kFunctions[] = {
    {"InitPlayer", InitPlayer},
    {"NewPlayer", NewPlayer},
    {"SetPlayerName", SetPlayerName},
    {"GetPlayerName", ScriptNative<GetPlayerName>},
    {"SetProfileName", SetProfileName},
    {"GetProfileName", GetProfileName},
    {"SetPlayerType", SetPlayerType},
    {"ClearGameData", ClearGameData},
    {"SetKills", SetKills},
    {"SetDifficulty", SetDifficulty},
    {"GetDifficult", GetDifficult},
    {"SetDifficult", SetDifficult},
    {"GetDifficulty", GetDifficulty},
    {"SetMedalTimes", SetMedalTimes},
    {"GetMedalTime", GetMedalTime},
    {"SetLevelMedalTime", SetLevelMedalTime},
    {"GetLevelMedalTime", GetLevelMedalTime},
    {"GetMedalsCount", GetMedalsCount},
    {nullptr, nullptr},
};

}  // namespace

// The array is static, so the returned pointer stays valid for the program's lifetime.
const luaL_Reg* ProfileScriptFunctions() {
  return kFunctions;
}
