// A save file read whole: a file that reads gives back the same bytes when
// written again (unless a name held a NUL byte), and never holds a medal out
// of range, a time that is no number or a name longer than a save holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzQuietLog.h"
#include "profile/PSaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  CPSaveRecord record;
  std::string problem;
  if (!savefile::Decode(data, size, record, problem)) {
    if (problem.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  for (const CPMedalResult& medal : record.medals) {
    if (medal.medal < 0 || medal.medal > CPSaveRecord::kNoMedal || !std::isfinite(medal.time)) {
      __builtin_trap();
    }
  }
  if (record.profileName.size() > CPSaveRecord::kMaxNameBytes ||
      record.playerCarName.size() > CPSaveRecord::kMaxNameBytes) {
    __builtin_trap();
  }
  const std::vector<uint8_t> again = savefile::Encode(record);
  // Only a name cut at a NUL byte makes the second file shorter.
  if (again.size() > size || (again.size() == size && std::memcmp(again.data(), data, size) != 0)) {
    __builtin_trap();
  }
  CPSaveRecord reread;
  if (!savefile::Decode(again.data(), again.size(), reread, problem)) {
    __builtin_trap();
  }
  return 0;
}
