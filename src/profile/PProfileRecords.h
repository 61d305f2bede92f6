// The plain records of the profile and the best-result tables: one line of a
// table and one level's medal. Values, copied whole.
#pragma once

#include <cstdint>
#include <string>

// One line of a best-result table; a table is ordered best (smallest time)
// first.
struct CPScoreRecord {
  std::string name;
  int32_t minutes = 999;
  int32_t seconds = 0;
  int32_t hundredths = 0;

  bool operator==(const CPScoreRecord&) const = default;
};

// True when `a` is a strictly better (smaller) time than `b`.
inline bool IsBetterScore(const CPScoreRecord& a, const CPScoreRecord& b) {
  if (a.minutes != b.minutes) {
    return a.minutes < b.minutes;
  }
  if (a.seconds != b.seconds) {
    return a.seconds < b.seconds;
  }
  return a.hundredths < b.hundredths;
}

// Best time (seconds) and medal of one level; medal 4 means none, smaller is
// better.
struct CPMedalResult {
  float time = 0;
  int32_t medal = 4;

  bool operator==(const CPMedalResult&) const = default;
};
