#include "scriptapi/SaveScriptFunctions.h"

#include <cstdio>
#include <string>

#include "engine/PLog.h"
#include "engine/ScriptResults.h"
#include "scriptapi/RaceScriptFunctions.h"
#include "scriptapi/ScriptArguments.h"
#include "world/PGameData.h"
#include "world/PSaveFile.h"

namespace {

int SaveGame(lua_State*) {
  if (CPGameData* data = GetGameData()) {
    data->SaveGame();
  }
  return 0;
}

int LoadGame(lua_State* L) {
  CPGameData* data = GetGameData();
  std::string name;
  if (data && ScriptString(L, 1, name)) {
    data->LoadGame(name);
  }
  return 0;
}

// The table is pushed above the arguments, so arguments given by mistake are
// left alone.
void GetSaves(lua_State*, CScriptResults& results) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return;
  }
  results.AddNumber(savefile::kSlotCount);
  results.BeginTable();
  for (int slot = 0; slot < savefile::kSlotCount; ++slot) {
    results.AddString(data->GetSaveProfileName(slot));
  }
  results.EndTable();
}

int DeleteSave(lua_State* L) {
  CPGameData* data = GetGameData();
  std::string name;
  if (data && ScriptString(L, 1, name)) {
    data->DeleteSave(name);
  }
  return 0;
}

bool IsTableNumber(int32_t table, const char* function) {
  if (table >= 1 && table <= CPGameData::kScoreTableCount) {
    return true;
  }
  CPLog::Instance().Write(0, "%s: there is no best-result table %d (1 to 6)\n", function, table);
  return false;
}

void GetRecords(lua_State* L, CScriptResults& results) {
  const CPGameData* data = GetGameData();
  const int32_t table = ScriptInt(L, 1);
  if (!data || !IsTableNumber(table, "GetRecords")) {
    return;
  }
  results.BeginTable();
  for (const CPScoreRecord& record : data->GetScoreTable(table - 1)) {
    char time[48] = "";
    if (!record.name.empty()) {
      std::snprintf(time, sizeof(time), "%02d:%02d:%02d", record.minutes, record.seconds,
                    record.hundredths);
    }
    results.BeginTable();
    results.AddString(record.name);
    results.AddString(time);
    results.EndTable();
  }
  results.EndTable();
}

int CheckPlayerRecords(lua_State* L) {
  CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  const int32_t table = ScriptInt(L, 1);
  // The rounds a race can record; a count never set, or beyond them, reads
  // only the rounds that exist.
  const CPRoundRecord& rounds = data->roundRecord;
  int32_t count = data->numRounds;
  if (count < 1 || size_t(count) > rounds.roundTimes.size()) {
    CPLog::Instance().Write(0, "CheckPlayerRecords: %d rounds read as %d\n", count,
                            count < 1 ? 1 : int32_t(rounds.roundTimes.size()));
    count = count < 1 ? 1 : int32_t(rounds.roundTimes.size());
  }
  const auto score = [&](int32_t round) {
    const CPTimeSplit split = SplitTime(rounds.roundTimes[size_t(round)]);
    return CPScoreRecord{data->profileName, split.minutes, split.seconds, split.hundredths};
  };
  CPScoreRecord best = score(0);
  for (int32_t round = 1; round < count; ++round) {
    const CPScoreRecord candidate = score(round);
    if (IsBetterScore(candidate, best)) {
      best = candidate;
    }
  }
  lua_pushboolean(L, IsTableNumber(table, "CheckPlayerRecords") && data->CheckRecord(table, best));
  return 1;
}

int SaveScore(lua_State*) {
  if (const CPGameData* data = GetGameData()) {
    data->SaveScores();
  }
  return 0;
}

// The caller receives its own argument back.
int AddScore(lua_State* L) {
  lua_settop(L, 1);
  return 1;
}

int GetScore(lua_State* L) {
  const CPGameData* data = GetGameData();
  if (!data) {
    return 0;
  }
  lua_pushnumber(L, data->kills);
  return 1;
}

int IsInTable(lua_State* L) {
  lua_pushboolean(L, false);
  return 1;
}

int SetScoreLine(lua_State*) {
  return 0;
}

int GetScoreLine(lua_State* L) {
  lua_pushstring(L, "");
  lua_pushnumber(L, 0);
  return 2;
}

const luaL_Reg kFunctions[] = {
    {"SaveGame", SaveGame},
    {"LoadGame", LoadGame},
    {"GetSaves", ScriptNative<GetSaves>},
    {"DeleteSave", DeleteSave},
    {"GetRecords", ScriptNative<GetRecords>},
    {"CheckPlayerRecords", CheckPlayerRecords},
    {"SaveScore", SaveScore},
    {"AddScore", AddScore},
    {"GetScore", GetScore},
    {"IsInTable", IsInTable},
    {"SetScoreLine", SetScoreLine},
    {"GetScoreLine", GetScoreLine},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* SaveScriptFunctions() {
  return kFunctions;
}
