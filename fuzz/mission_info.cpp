// A mission-information file as the game data reads it, with a level that has
// two named sources, then every weighted list drawn at every draw.
#include <cstddef>
#include <cstdint>

#include "FuzzQuietLog.h"
#include "world/PGameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  static const CPNamedSources sources = {{"a", PVector3(1, 2, 3)}, {"b", PVector3(4, 5, 6)}};
  CPGameData gameData;
  // The first byte chooses whether a level exists.
  const bool withLevel = size > 0 && (data[0] & 1);
  gameData.ReadMissionInfo(data + (size > 0), size - (size > 0), "fuzz",
                           withLevel ? &sources : nullptr);
  size_t drawn = 0;
  for (int draw = 0; draw < 100; ++draw) {
    for (const CPMissionCheckpoint& checkpoint : gameData.GetCheckpoints()) {
      drawn += DrawWeightedName(checkpoint.enemyTypes, draw).size();
      drawn += DrawWeightedName(checkpoint.bonusKinds, draw).size();
    }
    for (const auto& [key, list] : gameData.GetEnemySources()) {
      for (const CPMissionSource& source : list) {
        drawn += DrawWeightedName(source.enemyTypes, draw).size();
      }
    }
  }
  return drawn == size_t(-1);
}
