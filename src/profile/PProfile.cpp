/*
 * Keeps the single profile instance and the parts of it that need no files: the names, the reset
 * of a new profile, and the medal table's updates and counts. A name is trimmed to what a save
 * holds, with a log line when it is cut. The constructor fills every best-result table with
 * default records and registers itself as the instance.
 */
#include "profile/PProfile.h"

#include <algorithm>
#include <cmath>

#include "engine/PLog.h"
#include "profile/PSaveFile.h"
#include "world/PGameData.h"

CPProfile* CPProfile::s_instance = nullptr;

CPProfile::CPProfile() {
  for (ScoreTable& table : m_scores) {
    // Seven default records each (minutes 999), so a table is full before any score is entered.
    table.assign(kScoreTableSize, CPScoreRecord{});
  }
  s_instance = this;
}

CPProfile::~CPProfile() {
  // Only when still registered, so destroying an older instance after a newer one was made leaves
  // the newer one reachable.
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

namespace {

// A name as a save holds it: up to its first NUL byte (where a save's reader
// ends it) and no longer than a save holds.
std::string NameAsSaved(const char* what, const std::string& name) {
  std::string kept = name.substr(0, name.find('\0'));
  if (kept.size() > CPSaveRecord::kMaxNameBytes) {
    kept.resize(CPSaveRecord::kMaxNameBytes);
  }
  if (kept.size() != name.size()) {
    const std::string reason = name.find('\0') != std::string::npos
                                   ? std::string("a name ends at its NUL byte")
                                   : "a save holds at most " +
                                         std::to_string(CPSaveRecord::kMaxNameBytes) +
                                         " bytes of it";
    CPLog::Instance().Write(0, "%s \"%s\" is kept as \"%s\": %s\n", what, MakeLogSafe(name).c_str(),
                            MakeLogSafe(kept).c_str(), reason.c_str());
  }
  return kept;
}

}  // namespace

void CPProfile::SetProfileName(const std::string& name) {
  m_profileName = NameAsSaved("Profile name", name);
}

void CPProfile::SetPlayerCarName(const std::string& name) {
  m_playerCarName = NameAsSaved("Player car name", name);
}

void CPProfile::StartNewProfile() {
  saveSlot = -1;
  racesPassed = 1;
  m_medals.fill(CPMedalResult{});
  if (CPGameData* data = GetGameData()) {
    data->currentMission = 1;
  }
}

bool CPProfile::SetLevelMedalTime(int level, float time, int medal) {
  // Any time a save can hold is kept, negative ones too; a time that is no
  // number would never be beaten.
  if (level < 0 || level >= kLevelCount || medal < 0 || medal > CPSaveRecord::kNoMedal ||
      !std::isfinite(time)) {
    CPLog::Instance().Write(0, "SetLevelMedalTime: level %d, time %.2f, medal %d is out of range\n",
                            level, double(time), medal);
    return false;
  }
  CPMedalResult& entry = m_medals[size_t(level)];
  // The smaller medal wins, and a tie needs a strictly smaller time. An untouched entry (medal 4,
  // time 0) takes medal 2 at 95 s. Medal 2 at 90 s then replaces it, while 95 s again does not.
  if (medal < entry.medal || (medal == entry.medal && time < entry.time)) {
    entry = {time, medal};
    return true;
  }
  return false;
}

int CPProfile::GetMedalsCount(int medal) const {
  if (medal != 0 && medal != 1) {
    return 0;
  }
  return int(std::count_if(m_medals.begin(), m_medals.end(), [medal](const CPMedalResult& entry) {
    // A time above 0 leaves out entries never set, which keep time 0.
    return entry.time > 0 && entry.medal == medal;
  }));
}
