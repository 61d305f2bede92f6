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
  // What a slot file holds.
  enum class SlotState {
    kFree,     // missing or empty
    kSaved,    // a save this game reads
    kDamaged,  // anything else: kept aside before it is ever written over,
               // or a file that cannot be read now, which is never written
  };
  struct SlotInfo {
    SlotState state = SlotState::kFree;
    std::string profileName;  // of a save
  };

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

  // The profile's names. A name is kept as a save holds it: up to its first
  // NUL byte and at most CPSaveRecord::kMaxNameBytes bytes; a longer one is
  // cut, with a log line. Setting the profile name renames the profile: its
  // slot, medals and races passed stay.
  const std::string& GetProfileName() const { return m_profileName; }
  void SetProfileName(const std::string& name);
  // The asset key of the player's car model, which the level loads.
  const std::string& GetPlayerCarName() const { return m_playerCarName; }
  void SetPlayerCarName(const std::string& name);

  // A new profile under the current name: no slot, no medals, races passed
  // 1, and the game data's current mission 1.
  void StartNewProfile();

  // Medals.
  // Keeps a level's (0 to 14) result when its medal is better, or the same
  // medal in less time. False for a level or medal (0 to 4) out of range or a
  // time that is no number (logged), or a result that is no better.
  bool SetLevelMedalTime(int level, float time, int medal);
  const std::array<CPMedalResult, kLevelCount>& GetMedals() const { return m_medals; }
  // Levels with a time above 0 holding `medal`; 0 unless `medal` is 0 or 1.
  int GetMedalsCount(int medal) const;

  // Save games (slot files "save0.sav" to "save5.sav" in "DATA\Saves"). A
  // slot file that is no save of ours is never written over: it is first
  // renamed aside ("save2.sav.bad", then "save2.sav.bad2" and on), with a log
  // line, and nothing is written when that fails. A file that cannot be read
  // (an error of the system, such as too many open files) is no damaged file:
  // it stays where it is and the write fails, logged with the reason.
  // Writes the profile (profile and car names, the time of saving, races
  // passed, medals) to a slot file, replacing it whole or not at all. False
  // (logged) for a name that is no slot file or a failed write.
  bool WriteSave(const std::string& fileName, const LocalTimeFields& savedAt);
  bool WriteSave(const std::string& fileName) { return WriteSave(fileName, GetLocalTimeFields()); }
  // Writes the profile to its slot; a profile without one takes the first
  // free slot, which becomes its slot. Another profile's save, or a damaged
  // file, is never taken: with no slot free nothing is written (false,
  // logged), and a slot must be emptied first (DeleteSave).
  bool SaveGame(const LocalTimeFields& savedAt);
  bool SaveGame() { return SaveGame(GetLocalTimeFields()); }
  // Reads a slot file into the profile; another profile's name resets the
  // game data's current mission to 1 and the slot becomes the file's. A free
  // slot or a damaged file changes nothing (the damage logged).
  bool LoadGame(const std::string& fileName);
  // What a slot's file holds (a slot out of 0 to 5 is free). A damaged file is
  // logged with its reason each time it is looked at.
  SlotInfo ListSlot(int slot) const;
  // Empties a slot file (the slot becomes free). False (logged) for a name
  // that is no slot file or a failed write.
  bool DeleteSave(const std::string& fileName);

  // Read and written directly by the script functions: races passed is saved
  // and read back whatever its value.
  int32_t saveSlot = -1;  // 0 to 5, -1 before the profile is first saved
  int32_t racesPassed = 1;

 private:
  static CPProfile* s_instance;

  std::string m_profileName;
  std::string m_playerCarName;
  std::array<CPMedalResult, kLevelCount> m_medals{};
  std::array<ScoreTable, kScoreTableCount> m_scores;
};

inline CPProfile* GetProfile() {
  return CPProfile::Instance();
}
