/*
 * Binds the race clock, the rounds and the mission counters to Lua as plain C functions that read
 * arguments by position and return how many values they pushed. A getter that needs the level, the
 * game data or the profile pushes nothing without it, so the script sees nil, and a setter then
 * does nothing. SplitTime breaks seconds into minutes, seconds and hundredths for GetTime,
 * GetFormattedTime, UpdateRoundsTime and CheckPlayerRecords.
 */
#include "scriptapi/RaceScriptFunctions.h"

#include <algorithm>
#include <cmath>

#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "level/PLevel.h"
#include "profile/PProfile.h"
#include "scriptapi/ScriptArguments.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

// The largest float below 2^31: every whole number up to it fits an int.
constexpr float kLongestTime = 2147483520.0f;
// Multiplying whole seconds by it gives minutes: 125 seconds give about 2.08, truncated to 2.
constexpr float kMinuteFactor = 0.016666668f;
constexpr float kTimeBonusSeconds = 4;
// UpdateRoundsTime reports this many rounds, with four table entries each.
constexpr int kRoundsShown = 10;

// Pushes three numbers in the order minutes, seconds, hundredths, so its callers return 3.
void PushTimeSplit(lua_State* L, float seconds) {
  const CPTimeSplit split = SplitTime(seconds);
  lua_pushnumber(L, split.minutes);
  lua_pushnumber(L, split.seconds);
  lua_pushnumber(L, split.hundredths);
}

}  // namespace

CPTimeSplit SplitTime(float seconds) {
  const float t = std::isnan(seconds) ? 0.0f : std::clamp(seconds, -kLongestTime, kLongestTime);
  const int32_t whole = TruncateToInt(t);
  CPTimeSplit split;
  split.hundredths = TruncateToInt((t - float(whole)) * 100.0f);
  // Below one minute the whole part is the seconds and minutes stay 0; a negative time such as
  // -3.5 lands here and gives seconds -3 and hundredths -50.
  if (whole < 60) {
    split.seconds = whole;
  } else {
    // For 75.25 seconds the whole part is 75 and hundredths are 25; minutes are trunc(75 *
    // kMinuteFactor) = 1 and seconds are 75 - 60 = 15.
    split.minutes = TruncateToInt(float(whole) * kMinuteFactor);
    split.seconds = whole - 60 * split.minutes;
  }
  return split;
}

namespace scriptfn {

int SetLevelTime(lua_State* L) {
  CPLevel* level = GetLevel();
  const CPGameData* data = GetGameData();
  if (level && data) {
    // The script's seconds are scaled by the level-time coefficient: 60 with a coefficient of 1.5
    // sets a countdown of 90.
    level->SetCountdown(ScriptFloat(L, 1) * data->GetLevelTimeFactor());
  }
  return 0;
}

int ClearLevelTimers(lua_State*) {
  CPGameData* data = GetGameData();
  if (GetLevel() && data) {
    // Only the race clock is reset, and only while a level exists; the round times are untouched.
    data->levelTime = 0;
  }
  return 0;
}

int SetUpdateTime(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    level->SetRaceRunning(lua_toboolean(L, 1) != 0);
  }
  return 0;
}

int IsRaceStarted(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  lua_pushboolean(L, level->IsRaceRunning());
  return 1;
}

int SetLevelStarted(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->levelStarted = lua_toboolean(L, 1) != 0;
  }
  return 0;
}

int SetTimeBonus(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    car->SetSpawnDelay(kTimeBonusSeconds);
  }
  return 0;
}

int GetFullTime(lua_State* L) {
  lua_pushnumber(L, g_GameTime);
  return 1;
}

int GetTime(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  PushTimeSplit(L, data->levelTime);
  return 3;
}

int GetTime2(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->levelTime);
  return 1;
}

int GetFormattedTime(lua_State* L) {
  PushTimeSplit(L, ScriptFloat(L, 1));
  return 3;
}

int GetRoundsNumber(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->numRounds);
  return 1;
}

int GetCurrentRound(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->roundRecord.currentRound);
  return 1;
}

int SetNumRounds(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->numRounds = ScriptInt(L, 1);
  }
  return 0;
}

// "UpdateRoundsTime"() -> 40 and a table holding, for rounds 1 to 10, the
// round's minutes, seconds and hundredths and whether the race has reached
// it. The table is filled where it stands, whatever the arguments.
int UpdateRoundsTime(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  // The first answer is the number of table entries, four per round.
  lua_pushnumber(L, 4 * kRoundsShown);
  lua_newtable(L);
  const int table = lua_gettop(L);
  const CPRoundRecord& rounds = data->roundRecord;
  for (int round = 1; round <= kRoundsShown; ++round) {
    const CPTimeSplit split = SplitTime(rounds.roundTimes[size_t(round - 1)]);
    const int32_t values[] = {split.minutes, split.seconds, split.hundredths};
    // Round r fills indices 4r-3 to 4r: round 2 puts minutes, seconds and hundredths at 5, 6 and
    // 7, and its reached flag at 8.
    const int first = 4 * round - 3;
    for (int i = 0; i < 3; ++i) {
      lua_pushnumber(L, values[i]);
      lua_rawseti(L, table, first + i);
    }
    // Each round up to and including the current one reads true; later rounds read false.
    lua_pushboolean(L, rounds.currentRound >= round);
    lua_rawseti(L, table, first + 3);
  }
  return 2;
}

int SetRoundTime(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->roundTime = ScriptFloat(L, 1);
  }
  return 0;
}

int GetRoundTime(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->roundTime);
  return 1;
}

int ClearGlobalTimer(lua_State*) {
  // Only the frame time is zeroed; g_GameTime, which GetFullTime reports, is not touched.
  g_FrameTime = 0;
  return 0;
}

int GetCurrentMission(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->currentMission);
  return 1;
}

int SetCurrentMission(lua_State* L) {
  if (CPGameData* data = GetGameData()) {
    data->currentMission = ScriptInt(L, 1);
  }
  return 0;
}

int GetNumRacesPassed(lua_State* L) {
  const CPProfile* profile = GetProfile();
  if (!profile) {
    return 0;
  }
  // Races passed are kept on the profile, not on the game data, so this needs a profile rather
  // than a level.
  lua_pushnumber(L, profile->racesPassed);
  return 1;
}

int SetNumRacesPassed(lua_State* L) {
  if (CPProfile* profile = GetProfile()) {
    profile->racesPassed = ScriptInt(L, 1);
  }
  return 0;
}

}  // namespace scriptfn
