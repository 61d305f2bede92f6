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
  // Longest profile or car name a save holds: the profile cuts longer names
  // where they are set, so that every save it writes reads back.
  static constexpr size_t kMaxNameBytes = 255;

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
// Everything but the two names: two lengths, the time, races passed and the
// medal table.
constexpr size_t kFixedBytes = 4 + 4 + 16 + 4 + CPSaveRecord::kMedalCount * 8;
// The largest save the profile writes: both names as long as they may be. A
// larger slot file is no save of ours and is not read.
constexpr size_t kMaxFileBytes = kFixedBytes + 2 * CPSaveRecord::kMaxNameBytes;

// The bytes of a save file.
std::vector<uint8_t> Encode(const CPSaveRecord& record);
// Reads a save file whole. False, with the reason in `problem`, when the
// lengths do not add up to the file's size, a name is longer than a save
// holds, or a medal is out of range or its time is not a number; `record` is
// then left alone. Races passed is read as it was written. A string ends at
// its first NUL byte.
bool Decode(const uint8_t* data, size_t size, CPSaveRecord& record, std::string& problem);

// The slot of a slot file name ("save3.sav" gives 3, in any case), or -1 for
// any other name: scripts may reach nothing else.
int SlotOfFileName(const std::string& fileName);
// "save%i.sav".
std::string FileNameOfSlot(int slot);
// "DATA\Saves\" and the slot's file name.
std::string PathOfSlot(int slot);

}  // namespace savefile
