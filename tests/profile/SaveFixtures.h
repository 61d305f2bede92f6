// Small save fixtures: a time of saving, a profile's save record, the slot
// files of a game folder and what they hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "profile/PSaveFile.h"
#include "support/TempDir.h"

namespace savefixture {

inline LocalTimeFields At(uint16_t day, uint16_t hour, uint16_t minute, uint16_t second) {
  LocalTimeFields t;
  t.year = 2026;
  t.month = 12;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

inline CPSaveRecord Profile(const std::string& name) {
  CPSaveRecord record;
  record.profileName = name;
  record.playerCarName = "jeep";
  record.savedAt = At(15, 4, 30, 12);
  record.racesPassed = 3;
  record.medals[0] = {61.5f, 0};
  record.medals[14] = {90.25f, 2};
  return record;
}

inline std::string SlotFile(int slot) {
  return "data/Saves/save" + std::to_string(slot) + ".sav";
}

inline void WriteSlot(int slot, const CPSaveRecord& record) {
  TempDir::WriteFile(SlotFile(slot), savefile::Encode(record));
}

// The profile name a slot file holds, or "<why it does not read>".
inline std::string SavedName(int slot) {
  const std::string bytes = TempDir::ReadFile(SlotFile(slot));
  CPSaveRecord record;
  std::string problem;
  if (!savefile::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), record,
                        problem)) {
    return "<" + problem + ">";
  }
  return record.profileName;
}

// A game folder: the saves folder is made by the first save.
class GameFolder : public TempDir {
 public:
  GameFolder() { std::filesystem::create_directory("data"); }
};

}  // namespace savefixture
