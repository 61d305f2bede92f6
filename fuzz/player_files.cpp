// The player files from one input (the first byte picks the reader): the game
// data's "DATA\player.dat" and "DATA\coeff.dat", and the unscrambled bytes of
// the profile's "Data\scores.dat", whose tables then take a result.
#include <cstddef>
#include <cstdint>

#include "FuzzQuietLog.h"
#include "profile/PProfile.h"
#include "world/PGameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  QuietFuzzLog();
  CPGameData gameData;
  CPProfile profile;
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
      if (profile.ReadScores(data + 1, size - 1, "fuzz")) {
        for (int table = 1; table <= CPProfile::kScoreTableCount; ++table) {
          profile.CheckRecord(table, CPScoreRecord{"fuzz", 0, 0, 0});
          if (profile.GetScoreTable(table - 1).size() != CPProfile::kScoreTableSize) {
            __builtin_trap();
          }
        }
      }
      break;
  }
  return 0;
}
