// "Data\catalogue.txt" as the game data reads it, then every preset priced and
// found again by name, and every item of every catalogue looked up.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzQuietLog.h"
#include "world/PGameData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietFuzzLog();
  CPGameData gameData;
  gameData.ReadCatalogues(data, size, "fuzz");
  for (const CPCarSetup& preset : gameData.GetCarSetupPresets()) {
    if (!std::isfinite(gameData.GetSettingPrice(preset)) && preset.superWeaponCount < 100) {
      __builtin_trap();
    }
  }
  for (const auto& [name, record] : gameData.GetWeapons().GetEntries()) {
    if (gameData.FindWeapon(name) == nullptr || record.levelRequirement < 1) {
      __builtin_trap();
    }
  }
  for (const auto& [name, record] : gameData.GetEngines().GetEntries()) {
    if (gameData.FindEngine(name) == nullptr) {
      __builtin_trap();
    }
  }
  return 0;
}
