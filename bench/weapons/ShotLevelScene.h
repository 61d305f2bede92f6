// The demo level started on the null device (DemoLevelScene) with a weapons
// system holding the benchmark's own shot prototypes, given as lines of a
// weapons file. The prototypes are read before the level loads, as the shell
// starts the weapons system before a level exists.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "level/DemoLevelScene.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PLevelBranch.h"

class ShotLevelScene {
 public:
  explicit ShotLevelScene(const std::string& prototypeLines) {
    weapons.LoadPrototypes(prototypeLines.data(), prototypeLines.size(), "bench");
  }

  // The started level with its tree and the player's car; null, and the
  // benchmark skipped with the reason, when it did not load.
  CPLevel* Start(benchmark::State& state) {
    CPLevel* level = scene.Ready() ? scene.LoadAndStart() : nullptr;
    if (!level || !level->GetTree() || !level->GetPlayerObject()) {
      state.SkipWithError("the demo level did not load");
      return nullptr;
    }
    return level;
  }

  DemoLevelScene scene;
  CPWeaponsSystem weapons;
};
