// The player's profile, its six save slots and the six best-result tables:
// the profile name, the player's car, the save slot, races passed and the
// medal table, kept in the slot files "save0.sav" to "save5.sav" of
// "DATA\Saves" (PSaveFile.h), and the best results, written to
// "Data\scores.dat".
//
// One instance, made by the application after the game data and reached
// through GetProfile (null while none exists). The script functions, the level
// (the player's car) and the shell read and write it. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "profile/PProfileRecords.h"

class CPProfile {
 public:
  static constexpr int kScoreTableCount = 6;
  static constexpr size_t kScoreTableSize = 7;
  static constexpr int kLevelCount = 15;
  // Longest player name a best-result table keeps (longer names are cut).
  static constexpr size_t kMaxScoreNameBytes = 255;

  using ScoreTable = std::vector<CPScoreRecord>;

  CPProfile();
  virtual ~CPProfile();
  CPProfile(const CPProfile&) = delete;
  CPProfile& operator=(const CPProfile&) = delete;

  static CPProfile* Instance() { return s_instance; }

  // Best results.
  // Writes "Data\scores.dat" (scrambled): every record of tables 0 to 5. False
  // (and a log line) when it cannot be written.
  bool SaveScores() const;
  // Reads "Data\scores.dat" back. A missing file keeps the tables; a file that
  // is not six tables of seven records is logged and keeps them too.
  bool LoadScores();
  // The same from unscrambled bytes in memory.
  bool ReadScores(const void* data, size_t size, const std::string& source);
  // Enters a result into table `table` (1 to 6) when it beats an entry; false
  // when it does not, or for a table number out of range.
  bool CheckRecord(int table, const CPScoreRecord& record);
  const ScoreTable& GetScoreTable(int index) const { return m_scores[size_t(index)]; }

  // Medals.
  // Keeps a level's (0 to 14) result when its medal is better, or the same
  // medal in less time. False for a level, medal (0 to 4) or time out of range
  // (logged), or a result that is no better.
  bool SetLevelMedalTime(int level, float time, int medal);
  // Levels with a time above 0 holding `medal`; 0 unless `medal` is 0 or 1.
  int GetMedalsCount(int medal) const;

  // Save games (slot files "save0.sav" to "save5.sav" in "DATA\Saves").
  // Writes the profile (profile and car names, the time of saving, races
  // passed, medals) to a slot file, replacing it whole or not at all. False
  // (logged) for a name that is no slot file or a failed write.
  bool WriteSave(const std::string& fileName, const LocalTimeFields& savedAt);
  bool WriteSave(const std::string& fileName) { return WriteSave(fileName, GetLocalTimeFields()); }
  // Writes the profile to its slot; a profile without one takes the first
  // free slot, or when all six hold saves the one whose time of saving passes
  // the field-by-field test against slot 0's (slot 0 when none does).
  bool SaveGame(const LocalTimeFields& savedAt);
  bool SaveGame() { return SaveGame(GetLocalTimeFields()); }
  // Writes a new profile to its own slot or the first free one, which becomes
  // its slot. No other profile's save is replaced: with every slot taken
  // nothing is written (logged), and the next SaveGame chooses.
  bool SaveNewProfile(const LocalTimeFields& savedAt);
  // Reads a slot file into the profile; another profile's name resets the
  // game data's current mission to 1 and the slot becomes the file's. A
  // missing, short, long or out-of-range file changes nothing (logged unless
  // it is a free slot).
  bool LoadGame(const std::string& fileName);
  // The profile name in a slot's file; "" for a free or unreadable slot.
  std::string GetSaveProfileName(int slot) const;
  // Empties a slot file (the slot becomes free). False (logged) for a name
  // that is no slot file or a failed write.
  bool DeleteSave(const std::string& fileName);

  // The profile, read and written directly by the script functions; the level
  // loads the player's car by its name.
  int32_t saveSlot = -1;  // 0 to 5, -1 before the profile is first saved
  int32_t racesPassed = 1;
  std::string playerCarName;  // asset key of the player's car model
  std::string profileName;
  std::array<CPMedalResult, kLevelCount> medals{};

 private:
  static CPProfile* s_instance;

  std::array<ScoreTable, kScoreTableCount> m_scores;
};

inline CPProfile* GetProfile() {
  return CPProfile::Instance();
}
