// A profile's save file: profile name, player car name, time of saving,
// races passed and the medal table, little-endian, strings as a 32-bit length
// and their bytes. Slot files are "save0.sav" to "save5.sav" in "DATA\Saves".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "profile/PProfileRecords.h"

struct CPSaveRecord {
  static constexpr int kMedalCount = 15;
  // Medal values a table may hold: 0 (best) to 4 (none).
  static constexpr int32_t kNoMedal = 4;
  // Races passed runs from the first race to one past the last.
  static constexpr int32_t kMaxRacesPassed = kMedalCount + 1;

  std::string profileName;
  std::string playerCarName;
  LocalTimeFields savedAt;
  int32_t racesPassed = 1;
  std::array<CPMedalResult, kMedalCount> medals{};
};

namespace savefile {

constexpr int kSlotCount = 6;
// The folder of the slot files.
constexpr const char* kFolder = "DATA\\Saves";

// The bytes of a save file.
std::vector<uint8_t> Encode(const CPSaveRecord& record);
// Reads a save file whole. False, with the reason in `problem`, when the
// lengths do not add up to the file's size or a medal, its time or races
// passed is out of range; `record` is then left alone. A string ends at its
// first NUL byte.
bool Decode(const uint8_t* data, size_t size, CPSaveRecord& record, std::string& problem);

// The slot of a slot file name ("save3.sav" gives 3, in any case), or -1 for
// any other name: scripts may reach nothing else.
int SlotOfFileName(const std::string& fileName);
// "save%i.sav".
std::string FileNameOfSlot(int slot);
// "DATA\Saves\" and the slot's file name.
std::string PathOfSlot(int slot);

}  // namespace savefile
