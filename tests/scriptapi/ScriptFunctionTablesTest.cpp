// The registration tables: their order, the later binding of a name winning,
// and the shared no-operation function.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ScriptApiFixture.h"
#include "engine/script/ScriptCallRecord.h"

namespace {

// Walks a luaL_Reg array up to its entry with a null name, so every table must end with an empty
// {} entry; a null function is reported with EXPECT, so the walk still collects the rest of the
// names.
std::vector<std::string> Names(const luaL_Reg* table) {
  std::vector<std::string> names;
  for (; table->name; ++table) {
    EXPECT_NE(table->func, nullptr) << table->name;
    names.push_back(table->name);
  }
  return names;
}

// Joins the names of several tables in the order given and keeps duplicates, so the counts taken
// later can catch a name registered twice.
std::vector<std::string> Names(const std::vector<const luaL_Reg*>& tables) {
  std::vector<std::string> names;
  for (const luaL_Reg* table : tables) {
    for (const std::string& name : Names(table)) {
      names.push_back(name);
    }
  }
  return names;
}

// Each answer is a fixed string, so a script can tell which of two bindings for one name actually
// ran.
int AnswerFirst(lua_State* L) {
  lua_pushstring(L, "first");
  return 1;
}
int AnswerSecond(lua_State* L) {
  lua_pushstring(L, "second");
  return 1;
}

// The game functions by topic, each in its registration order.
const std::vector<std::string> kGameTopics[] = {
    // Player, vehicles, weapons and objects.
    {"Shot",
     "Explosion",
     "DirectionalExplosion",
     "CrossPlayerRay",
     "CrossInterfaceRay",
     "SetCarParams",
     "SetWeaponPos",
     "GetActiveCar",
     "ActivateAbilities",
     "GetPlayerSpeed",
     "GetObjectSpeed",
     "SetTemp",
     "GetTemp",
     "SetPosition",
     "GetPosition",
     "SetRotation",
     "GetBBoxInfo",
     "PlayerNitro",
     "PlayerApplyImpulse",
     "GetAIPositions",
     "IsPlayerMoveForward",
     "IsPlayerMovingBackwards",
     "UpdateTrasser",
     "DrawLine",
     "StopPlayerCar",
     "GetPlayerDirection",
     "GetPlayerMass",
     "SetAbilitiesCount",
     "LockPlayers",
     "LockPlayer",
     "ThrowPlayer",
     "ApplyImpulse",
     "GetPlayerDamage",
     "GetAIDamage",
     "SetMaxAbilityCount",
     "GetPlayerMana",
     "SetPlayerMana",
     "Clone",
     "IsDead",
     "IsPlayerDead",
     "IsInGloom",
     "IsDamageMsg",
     "GetNitro",
     "Pup",
     "Pdown",
     "Pleft",
     "Pright",
     "PlayerShot",
     "DamagePlayer",
     "KillPlayer",
     "FindObject",
     "SetObjectVisible",
     "SetCurrentWeapon",
     "SetPrevWeapon",
     "SetNextWeapon",
     "SetShot",
     "SetMineShot",
     "StartAnimation",
     "IsRigid",
     "Jump",
     "SetBrake",
     "Spawn",
     "ActivateAbilitiesAI",
     "GetPlayerSpeedAI",
     "PlayerNitroAI",
     "SetAbilitiesCountAI",
     "GetPlayerDirectionAI"},
    // Interface screens, windows, texts, fonts and edit boxes.
    {"CreateInterface",
     "ActivateInterface",
     "SilentActivateInterface",
     "UpdateInterface",
     "UpdateInterfaceBuffers",
     "InitWarning",
     "SetWindowVisible",
     "SetWindowPosition",
     "SetWindowPositionShop",
     "GetWindowPosition",
     "SetWindowSize",
     "SetText",
     "SetTextString",
     "SetFont",
     "SetFontString",
     "SetEditBoxText",
     "EditBoxProcessKey",
     "EditBoxTextLength",
     "GetEditBoxText",
     "DeselectCurrentButton",
     "SetCursor",
     "GetCursor",
     "IMenuRight",
     "IMenuLeft",
     "CreateArrow",
     "SaveLog",
     "StopScript",
     "GetCurrentResolution"},
    {"DeactivateInterface"},
    // The in-game panel.
    {"InitGameInterface", "UpdateGameInterface", "UpdateScore", "UpdateTime", "EngineState",
     "SetPlayersPanel", "GetHelthBarCoord"},
    // Cameras, view, light and blur.
    {"SetDefaultCamera", "SetCameraPos", "SetCameraZAngle", "SetCamera", "ChangeGameCamera",
     "SetCameraPlayer", "GetCameraPlayer", "GetCameraPositions", "GetCameraZAngle", "SetFOV",
     "GetFov1", "GetFov2", "SetMotionBlur", "SetRadialBlur", "SetLensFlare", "GetLight", "SetLight",
     "SetLightCoeff"},
    // Sounds, music and input.
    {"PlaySpecialSound",    "PlaySpecialSound3D", "StopSpecialSound", "IsSpecialSoundPlaying",
     "UpdateSoundPosition", "StopSounds",         "PlayMusicNoLoop",  "StopPlayingMusic",
     "GetMusicName",        "GetSoundVolume",     "SetSoundVolume",   "GetMusicVolume",
     "SetMusicVolume",      "GetMouse",           "SetMouse",         "GetBrightness",
     "SetActions",          "SetAssignKey",       "SetAction",        "GetActionNames",
     "SaveActions",         "UpdateActions",      "LoadActions"},
    // Levels, races, missions and timers.
    {"InitLevel",
     "StartLevel",
     "StopLevel",
     "DeleteLevel",
     "SetLevelTransportCount",
     "LoadMissionInfo",
     "GetCheckPointInfo",
     "GetCheckPointsCount",
     "ChangeCheckpointPosition",
     "ShowCheckPoint",
     "AddEnemy",
     "GetEnemyData",
     "GetEnemyType",
     "GetPositionForEnemy",
     "IsEnemySourceNear",
     "GetPlayerPosition",
     "GetAICount",
     "SetBonus",
     "SmartBomb",
     "AddBonus",
     "EraseBonus",
     "GetBonusList",
     "GetBonusesCount",
     "ClearBonuses",
     "StartLighting",
     "CheckIntersection",
     "GetNearestDawnguardPlayer",
     "GetNearestDuskguardPlayer",
     "IsLightLeft",
     "IsDarkLeft",
     "GetLevelSize",
     "CheckVisible",
     "GetPlayerSplineAngle",
     "GetSplineLinePoint",
     "GetSplineLineCount",
     "GetClosestLineCenter",
     "SetLevelTime",
     "ClearLevelTimers",
     "SetUpdateTime",
     "IsRaceStarted",
     "SetLevelStarted",
     "IsWeather",
     "SetTimeBonus",
     "GetFullTime",
     "GetTime",
     "GetTime2",
     "GetFormattedTime",
     "GetRoundsNumber",
     "GetCurrentRound",
     "SetNumRounds",
     "UpdateRoundsTime",
     "SetRoundTime",
     "GetRoundTime",
     "ClearTimer",
     "ClearGlobalTimer",
     "StopGlobalTimer",
     "StartGlobalTimer",
     "GetCurrentMission",
     "GetCurrentRace",
     "SetCurrentMission",
     "SetCurrentRace",
     "GetNumRacesPassed",
     "SetNumRacesPassed"},
    // Shop, car setup, money, profile, difficulty and medals.
    {"GetWeaponInfo",
     "GetMineInfo",
     "GetSuperWeaponInfo",
     "GetBumperInfo",
     "GetEquipmentInfo",
     "GetArmorInfo",
     "GetEngineInfo",
     "GetWeaponNames",
     "GetMineNames",
     "GetSuperWeaponNames",
     "GetBumperNames",
     "GetEquipmentNames",
     "GetArmorNames",
     "GetEngineNames",
     "IsValidGameDataName",
     "GetCarInfo",
     "SetCarInfo",
     "CommitCarSettings",
     "GetRealCarInfo",
     "AutoSetting",
     "SetMoney",
     "GetMoney",
     "InitPlayer",
     "NewPlayer",
     "SetPlayerName",
     "GetPlayerName",
     "SetProfileName",
     "GetProfileName",
     "SetPlayerType",
     "ClearGameData",
     "SetKills",
     "SetDifficulty",
     "GetDifficult",
     "SetDifficult",
     "GetDifficulty",
     "SetMedalTimes",
     "GetMedalTime",
     "SetLevelMedalTime",
     "GetLevelMedalTime",
     "GetMedalsCount"},
    // Save games and records.
    {"SaveGame", "LoadGame", "GetSaves", "DeleteSave", "GetRecords", "CheckPlayerRecords",
     "SaveScore", "AddScore", "GetScore", "IsInTable", "SetScoreLine", "GetScoreLine"},
    // Bound to the shared no-operation function.
    {"SetBrightness", "DumpAIInfo", "DrawArrow"},
};

using ScriptFunctionTables = ScriptApiTest;

}  // namespace

TEST_F(ScriptFunctionTables, EngineTableHoldsTheEngineFunctionsInTheirOrder) {
  // The engine table is compared whole: thirty names in exactly this order, with nothing missing
  // and nothing extra.
  const std::vector<std::string> expected = {"GetDeltaTime",
                                             "AddRef",
                                             "DumpObjects",
                                             "Release",
                                             "SendCommandByName",
                                             "SendCommandByObject",
                                             "SendCommandByCategory",
                                             "SetNextCommand",
                                             "GetCurrentCommand",
                                             "GetCurrentParams",
                                             "PointerToString",
                                             "StringToPointer",
                                             "SetPTransformation",
                                             "CheckString",
                                             "GetChildObject",
                                             "SetVisible",
                                             "SetCollision",
                                             "SplitString",
                                             "LoadRenderObject",
                                             "DrawDynamicObject",
                                             "SetAnimation",
                                             "GetParentObject",
                                             "ActivateObject",
                                             "DeactivateObject",
                                             "SetFade",
                                             "LockButton",
                                             "UnlockButton",
                                             "KillAllTasks",
                                             "ToInt",
                                             "PlayMusic"};
  EXPECT_EQ(Names(EngineScriptTable()), expected);
}

TEST_F(ScriptFunctionTables, GameNamesStandInTheirTopicsOrder) {
  // Every name a game table registers belongs to one topic, and the names of
  // a topic follow the topic's order, wherever later names fall between them.
  std::map<std::string, std::pair<size_t, size_t>> place;
  // place maps each name to its topic and its position in that topic; a name listed in two topics
  // would keep only the later topic.
  for (size_t topic = 0; topic < std::size(kGameTopics); ++topic) {
    for (size_t i = 0; i < kGameTopics[topic].size(); ++i) {
      place[kGameTopics[topic][i]] = {topic, i};
    }
  }
  std::map<size_t, size_t> next;
  // next holds, for each topic, the lowest position still allowed, starting at 0; after a name at
  // position i it becomes i + 1, so a name repeated within its own topic also fails.
  for (const std::string& name : Names(FirstGameScriptTables())) {
    const auto found = place.find(name);
    ASSERT_NE(found, place.end()) << name << " is no game function";
    const auto [topic, index] = found->second;
    // For example, SetPosition is at 13 and GetPosition at 14 in the first topic; if GetPosition
    // were registered first, next would become 15, and SetPosition's 13 would fail here.
    EXPECT_GE(index, next[topic]) << name << " stands before a name it follows";
    next[topic] = index + 1;
  }
  // The second table repeats SetCursor and GetWindowPosition from the interface topic, which makes
  // it rebind those two names.
  const std::vector<std::string> second = {"SetCursor",        "GetWindowPosition", "PlayVideo",
                                           "PlayVideoNoSound", "PlayVideo1",        "StopVideo",
                                           "StopVideo1"};
  EXPECT_EQ(Names(SecondGameScriptTables()), second);

  // Installed: the engine table, then the first table's topics, then the
  // second's.
  std::vector<const luaL_Reg*> expected = {EngineScriptTable()};
  expected.insert(expected.end(), FirstGameScriptTables().begin(), FirstGameScriptTables().end());
  expected.insert(expected.end(), SecondGameScriptTables().begin(), SecondGameScriptTables().end());
  // The pointers are compared one by one, so both the install order and the identity of each table
  // count.
  EXPECT_EQ(m_manager->GetFunctionTables(), expected);
}

TEST_F(ScriptFunctionTables, TheFunctionsOverTheBuiltGameAreBound) {
  // The player, the cars and scene objects, the level and the race, the
  // cameras, sounds, music and bindings, and the profile functions the demo
  // uses.
  const char* const names[] = {"Explosion",
                               "DirectionalExplosion",
                               "AddEnemy",
                               "GetEnemyData",
                               "GetEnemyType",
                               "GetPositionForEnemy",
                               "IsEnemySourceNear",
                               "GetAICount",
                               "CheckIntersection",
                               "GetNearestDawnguardPlayer",
                               "GetNearestDuskguardPlayer",
                               "IsLightLeft",
                               "IsDarkLeft",
                               "SetBonus",
                               "SmartBomb",
                               "AddBonus",
                               "EraseBonus",
                               "GetBonusList",
                               "GetBonusesCount",
                               "ClearBonuses",
                               "GetPlayerSpeed",
                               "GetPlayerDirection",
                               "GetPlayerMass",
                               "GetPlayerDamage",
                               "GetNitro",
                               "ActivateAbilities",
                               "SetAbilitiesCount",
                               "SetMaxAbilityCount",
                               "GetPlayerMana",
                               "SetPlayerMana",
                               "PlayerApplyImpulse",
                               "StopPlayerCar",
                               "LockPlayer",
                               "LockPlayers",
                               "IsDead",
                               "IsDamageMsg",
                               "IsPlayerMoveForward",
                               "IsPlayerMovingBackwards",
                               "IsPlayerDead",
                               "Spawn",
                               "ThrowPlayer",
                               "IsInGloom",
                               "SetPosition",
                               "SetRotation",
                               "GetPosition",
                               "GetBBoxInfo",
                               "GetObjectSpeed",
                               "IsRigid",
                               "ApplyImpulse",
                               "Jump",
                               "SetObjectVisible",
                               "FindObject",
                               "Clone",
                               "StartAnimation",
                               "CrossPlayerRay",
                               "CrossInterfaceRay",
                               "Pup",
                               "Pdown",
                               "Pleft",
                               "Pright",
                               "SetLevelTransportCount",
                               "LoadMissionInfo",
                               "GetCheckPointInfo",
                               "GetCheckPointsCount",
                               "ChangeCheckpointPosition",
                               "ShowCheckPoint",
                               "GetLevelSize",
                               "CheckVisible",
                               "IsWeather",
                               "SetLevelTime",
                               "ClearLevelTimers",
                               "SetUpdateTime",
                               "IsRaceStarted",
                               "SetLevelStarted",
                               "SetTimeBonus",
                               "GetFullTime",
                               "GetTime",
                               "GetTime2",
                               "GetFormattedTime",
                               "GetRoundsNumber",
                               "GetCurrentRound",
                               "SetNumRounds",
                               "UpdateRoundsTime",
                               "SetRoundTime",
                               "GetRoundTime",
                               "ClearTimer",
                               "ClearGlobalTimer",
                               "GetCurrentMission",
                               "GetCurrentRace",
                               "SetCurrentMission",
                               "SetCurrentRace",
                               "GetNumRacesPassed",
                               "SetNumRacesPassed",
                               "SetCameraPos",
                               "SetCameraZAngle",
                               "SetCamera",
                               "GetCameraPlayer",
                               "GetCameraZAngle",
                               "GetFov1",
                               "GetFov2",
                               "GetLight",
                               "SetLight",
                               "PlaySpecialSound",
                               "PlaySpecialSound3D",
                               "StopSpecialSound",
                               "IsSpecialSoundPlaying",
                               "UpdateSoundPosition",
                               "StopSounds",
                               "PlayMusicNoLoop",
                               "StopPlayingMusic",
                               "GetMusicName",
                               "GetSoundVolume",
                               "SetSoundVolume",
                               "GetMusicVolume",
                               "SetMusicVolume",
                               "GetMouse",
                               "SetMouse",
                               "GetBrightness",
                               "SetActions",
                               "SetAssignKey",
                               "SetAction",
                               "GetActionNames",
                               "SaveActions",
                               "UpdateActions",
                               "LoadActions",
                               "InitPlayer",
                               "SetPlayerName",
                               "SetDifficult"};
  const std::vector<std::string> registered = Names(FirstGameScriptTables());
  for (const char* name : names) {
    // Each function the tests above rely on must appear exactly once across the first tables; 0
    // means it is not bound, and 2 means a later entry would replace it.
    EXPECT_EQ(std::count(registered.begin(), registered.end(), name), 1) << name;
  }
  // Two names of one function body.
  Load("");
  lua_State* L = m_script->GetState();
  for (const auto& [a, b] : {std::pair{"ClearTimer", "ClearGlobalTimer"},
                             std::pair{"GetCurrentMission", "GetCurrentRace"},
                             std::pair{"SetCurrentMission", "SetCurrentRace"}}) {
    lua_getglobal(L, a);
    lua_getglobal(L, b);
    // Both names must lead to the same native function, as RegisteredScriptFunction reports it for
    // the value on the stack.
    EXPECT_EQ(RegisteredScriptFunction(L, -1), RegisteredScriptFunction(L, -2)) << a;
    // Popping both values keeps the stack balanced across the three pairs.
    lua_pop(L, 2);
  }
}

TEST_F(ScriptFunctionTables, EveryShopProfileSaveAndRecordNameIsBound) {
  const std::vector<std::string> registered = Names(FirstGameScriptTables());
  size_t checked = 0;
  for (const std::vector<std::string>& topic : kGameTopics) {
    // Only the shop-and-profile topic, headed by GetWeaponInfo, and the save-and-record topic,
    // headed by SaveGame, are checked here.
    if (topic.front() != "GetWeaponInfo" && topic.front() != "SaveGame") {
      continue;
    }
    for (const std::string& name : topic) {
      EXPECT_EQ(std::count(registered.begin(), registered.end(), name), 1) << name;
      ++checked;
    }
  }
  // The count shows both topics were found and walked in full, 40 names and 12; if a topic's first
  // name changed, the topic would be skipped and the count would come up short.
  EXPECT_EQ(checked, 40u + 12u);
}

TEST_F(ScriptFunctionTables, EveryInstalledNameIsBoundInAState) {
  Load("");
  lua_State* L = m_script->GetState();
  std::vector<const luaL_Reg*> tables = m_manager->GetFunctionTables();
  for (const luaL_Reg* table : tables) {
    for (const std::string& name : Names(table)) {
      lua_getglobal(L, name.c_str());
      // Every installed name has to be a C function global in a fresh state, including names
      // registered twice.
      EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
      lua_pop(L, 1);
    }
  }
}

TEST_F(ScriptFunctionTables, LaterBindingsWin) {
  // A game name that repeats an engine name, and a second-table name that
  // repeats a first-table name: the later table's function answers.
  static const luaL_Reg first[] = {{"ToInt", AnswerFirst}, {"Twice", AnswerFirst}, {}};
  static const luaL_Reg second[] = {{"Twice", AnswerSecond}, {}};
  // The second-game table is added before the first-game table, yet the second's function still
  // answers Twice, so the binding order follows the table kind, not the order of the calls.
  m_manager->AddFunctionTable(EScriptFunctionTable::kSecondGame, second);
  m_manager->AddFunctionTable(EScriptFunctionTable::kFirstGame, first);
  ASSERT_TRUE(Exec("toInt = ToInt(2.5)\ntwice = Twice()"));
  // ToInt from the engine table is replaced by the game table's entry, so it returns "first"
  // instead of converting 2.5.
  EXPECT_EQ(Get("toInt"), "first");
  EXPECT_EQ(Get("twice"), "second");
}

TEST_F(ScriptFunctionTables, NoOperationNamesTakeAnythingAndAnswerNothing) {
  const float scale = g_TimeScale;
  g_Settings.plane = 0.75f;
  g_FrameTime = 0.25f;
  // globalObject is never assigned, so it is nil; each of the eight functions gets a number, a
  // string, nil, a table and nil and must return no values, which keeps n at 0.
  ASSERT_TRUE(
      Exec("n = 0\n"
           "for _, f in ipairs({SetBrightness, DumpAIInfo, DrawArrow, PlayVideo,\n"
           "    PlayVideoNoSound, PlayVideo1, StopVideo, StopVideo1}) do\n"
           "  n = n + select('#', f(1, 'two', nil, {}, globalObject))\n"
           "end"));
  EXPECT_EQ(Get("n"), "0");
  // Nothing they might be taken to change: the time, the brightness.
  EXPECT_EQ(g_TimeScale, scale);
  EXPECT_EQ(g_FrameTime, 0.25f);
  EXPECT_EQ(g_Settings.plane, 0.75f);
}
