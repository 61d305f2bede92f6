// The game's script functions for the race clocks, the rounds and the
// mission counters. They stand in the first game table among the level's
// functions (LevelScriptFunctions.cpp lists them in their order):
// "SetLevelTime"(seconds) the level's countdown (times the level-time
// coefficient), "ClearLevelTimers"() and "SetUpdateTime"(running) the race
// clock (the game data's level time, which the level step advances while the
// race runs), "IsRaceStarted"(), "SetLevelStarted"(on), "SetTimeBonus"(car),
// "GetFullTime"() the game time, "GetTime"() and "GetTime2"() the race clock,
// "GetFormattedTime"(seconds) -> minutes, seconds, hundredths, the rounds
// ("GetRoundsNumber", "SetNumRounds", "GetCurrentRound", "UpdateRoundsTime",
// "SetRoundTime", "GetRoundTime"), "ClearTimer" = "ClearGlobalTimer" (frame
// time 0), and the mission counters ("GetCurrentMission" = "GetCurrentRace",
// "SetCurrentMission" = "SetCurrentRace", "GetNumRacesPassed",
// "SetNumRacesPassed").
#pragma once

#include <cstdint>

struct lua_State;

// A time in seconds as minutes, seconds and hundredths (whole seconds below
// 60 give minutes 0; hundredths and seconds truncated toward zero). Times
// beyond the int range are clamped to it, not-a-number counts as 0.
struct CPTimeSplit {
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t hundredths = 0;
};
CPTimeSplit SplitTime(float seconds);

namespace scriptfn {

int SetLevelTime(lua_State* L);
int ClearLevelTimers(lua_State* L);
int SetUpdateTime(lua_State* L);
int IsRaceStarted(lua_State* L);
int SetLevelStarted(lua_State* L);
int SetTimeBonus(lua_State* L);
int GetFullTime(lua_State* L);
int GetTime(lua_State* L);
int GetTime2(lua_State* L);
int GetFormattedTime(lua_State* L);
int GetRoundsNumber(lua_State* L);
int GetCurrentRound(lua_State* L);
int SetNumRounds(lua_State* L);
int UpdateRoundsTime(lua_State* L);
int SetRoundTime(lua_State* L);
int GetRoundTime(lua_State* L);
int ClearGlobalTimer(lua_State* L);
int GetCurrentMission(lua_State* L);
int SetCurrentMission(lua_State* L);
int GetNumRacesPassed(lua_State* L);
int SetNumRacesPassed(lua_State* L);

}  // namespace scriptfn
