#include "profile/PProfile.h"

#include <algorithm>
#include <cmath>

#include "engine/PLog.h"
#include "profile/PSaveFile.h"

CPProfile* CPProfile::s_instance = nullptr;

CPProfile::CPProfile() {
  for (ScoreTable& table : m_scores) {
    table.assign(kScoreTableSize, CPScoreRecord{});
  }
  s_instance = this;
}

CPProfile::~CPProfile() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool CPProfile::SetLevelMedalTime(int level, float time, int medal) {
  if (level < 0 || level >= kLevelCount || medal < 0 || medal > CPSaveRecord::kNoMedal ||
      !std::isfinite(time) || time < 0) {
    CPLog::Instance().Write(0, "SetLevelMedalTime: level %d, time %.2f, medal %d is out of range\n",
                            level, double(time), medal);
    return false;
  }
  CPMedalResult& entry = medals[size_t(level)];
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
  return int(std::count_if(medals.begin(), medals.end(), [medal](const CPMedalResult& entry) {
    return entry.time > 0 && entry.medal == medal;
  }));
}
