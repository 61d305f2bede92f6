// The profile files of the game data from one input (the first byte picks the
// reader): "DATA\player.dat", "DATA\coeff.dat" and the unscrambled bytes of
// "Data\scores.dat", whose tables then take a result.
#include <cstddef>
#include <cstdint>

#include "FuzzQuietLog.h"
#include "world/PGameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  QuietFuzzLog();
  CPGameData gameData;
  switch (data[0] % 3) {
    case 0:
      gameData.ReadPlayer(data + 1, size - 1);
      if (!(gameData.GetWorkingCarSetup() == gameData.GetEditedCarSetup())) {
        __builtin_trap();
      }
      break;
    case 1:
      gameData.ReadDifficulty(data + 1, size - 1);
      break;
    default:
      if (gameData.ReadScores(data + 1, size - 1, "fuzz")) {
        for (int table = 1; table <= CPGameData::kScoreTableCount; ++table) {
          gameData.CheckRecord(table, CPScoreRecord{"fuzz", 0, 0, 0});
          if (gameData.GetScoreTable(table - 1).size() != CPGameData::kScoreTableSize) {
            __builtin_trap();
          }
        }
      }
      break;
  }
  return 0;
}
