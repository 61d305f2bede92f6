/*
 * Gives scripts the save slots and the best-result tables. The profile does all the file work, and
 * these functions check the arguments, pick out the data and report it. Most push their answers
 * directly, while GetSaves and GetRecords fill a CScriptResults through ScriptNative. A successful
 * save, load or record entry is counted under "save", "load" or "record". kFunctions lists them in
 * the order they join the first game table.
 */
#include "scriptapi/SaveScriptFunctions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/PEventCounts.h"
#include "engine/PLog.h"
#include "engine/script/ScriptResults.h"
#include "profile/PProfile.h"
#include "profile/PSaveFile.h"
#include "scriptapi/RaceScriptFunctions.h"
#include "scriptapi/ScriptArguments.h"
#include "world/PGameData.h"

namespace {

// Answers whether the profile was written: with every slot taken it is not,
// and the player chooses the slot to empty.
int SaveGame(lua_State* L) {
  CPProfile* profile = GetProfile();
  if (!profile) {
    return 0;
  }
  const bool saved = profile->SaveGame();
  if (saved) {
    CPEventCounts::Count("save");
  }
  lua_pushboolean(L, saved);
  return 1;
}

int LoadGame(lua_State* L) {
  CPProfile* profile = GetProfile();
  std::string name;
  // Nothing is loaded unless the first argument is a string or a number, and the script gets no
  // answer either way.
  if (profile && ScriptString(L, 1, name) && profile->LoadGame(name)) {
    CPEventCounts::Count("load");
  }
  return 0;
}

// The tables are pushed above the arguments, so arguments given by mistake
// are left alone. The third answer says what each slot holds: "free",
// "saved" or "damaged" (a file that is no save; its name is "").
void GetSaves(lua_State*, CScriptResults& results) {
  const CPProfile* profile = GetProfile();
  if (!profile) {
    return;
  }
  // Each slot file is read once for both tables.
  std::vector<CPProfile::SlotInfo> slots;
  for (int slot = 0; slot < savefile::kSlotCount; ++slot) {
    slots.push_back(profile->ListSlot(slot));
  }
  // The first answer is the slot count, followed by the names table and the states table, both in
  // slot order.
  results.AddNumber(savefile::kSlotCount);
  results.BeginTable();
  for (const CPProfile::SlotInfo& info : slots) {
    results.AddString(info.profileName);
  }
  results.EndTable();
  results.BeginTable();
  for (const CPProfile::SlotInfo& info : slots) {
    // Any state other than saved or damaged reads "free".
    results.AddString(info.state == CPProfile::SlotState::kSaved     ? "saved"
                      : info.state == CPProfile::SlotState::kDamaged ? "damaged"
                                                                     : "free");
  }
  results.EndTable();
}

int DeleteSave(lua_State* L) {
  CPProfile* profile = GetProfile();
  std::string name;
  if (profile && ScriptString(L, 1, name)) {
    profile->DeleteSave(name);
  }
  return 0;
}

bool IsTableNumber(int32_t table, const char* function) {
  // Table numbers start at 1: 0, or one past the last table, is refused with a log line that names
  // the calling function.
  if (table >= 1 && table <= CPProfile::kScoreTableCount) {
    return true;
  }
  CPLog::Instance().Write(0, "%s: there is no best-result table %d (1 to 6)\n", function, table);
  return false;
}

void GetRecords(lua_State* L, CScriptResults& results) {
  const CPProfile* profile = GetProfile();
  const int32_t table = ScriptInt(L, 1);
  if (!profile || !IsTableNumber(table, "GetRecords")) {
    return;
  }
  results.BeginTable();
  // The script's table number, which starts at 1, becomes the profile's index, which starts at 0.
  for (const CPScoreRecord& record : profile->GetScoreTable(table - 1)) {
    char time[48] = "";
    // A row without a name keeps an empty time. A time of 1 min 5 s 7 hundredths prints as
    // "01:05:07", and 48 bytes hold even three 11-character negative ints with their colons.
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
  const CPGameData* data = GetGameData();
  CPProfile* profile = GetProfile();
  if (!data || !profile) {
    return 0;
  }
  const int32_t table = ScriptInt(L, 1);
  // The rounds a race can record; a count never set, or beyond them, reads
  // only the rounds that exist.
  const CPRoundRecord& rounds = data->roundRecord;
  int32_t count = data->numRounds;
  // A numRounds of 0 reads one round; a count larger than the round-time array reads the whole
  // array.
  if (count < 1 || size_t(count) > rounds.roundTimes.size()) {
    CPLog::Instance().Write(0, "CheckPlayerRecords: %d rounds read as %d\n", count,
                            count < 1 ? 1 : int32_t(rounds.roundTimes.size()));
    count = count < 1 ? 1 : int32_t(rounds.roundTimes.size());
  }
  const auto score = [&](int32_t round) {
    const CPTimeSplit split = SplitTime(rounds.roundTimes[size_t(round)]);
    return CPScoreRecord{profile->GetProfileName(), split.minutes, split.seconds, split.hundredths};
  };
  // The best round is recorded under the profile's name; a later round replaces it only when
  // IsBetterScore ranks it higher.
  CPScoreRecord best = score(0);
  for (int32_t round = 1; round < count; ++round) {
    const CPScoreRecord candidate = score(round);
    if (IsBetterScore(candidate, best)) {
      best = candidate;
    }
  }
  // The table number is checked only after the best round is found; a bad number answers false,
  // with a log line, and enters nothing.
  const bool entered =
      IsTableNumber(table, "CheckPlayerRecords") && profile->CheckRecord(table, best);
  if (entered) {
    CPEventCounts::Count("record");
  }
  lua_pushboolean(L, entered);
  return 1;
}

int SaveScore(lua_State*) {
  if (const CPProfile* profile = GetProfile()) {
    // Pushes no answer, so a script cannot tell whether writing succeeded.
    profile->SaveScores();
  }
  return 0;
}

// The caller receives its own argument back.
int AddScore(lua_State* L) {
  // lua_settop drops any further arguments, or pads with nil when none was given, so the answer is
  // the first argument or nil.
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

// Ends with the null entry that marks the table's end for readers such as FindFunction.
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
