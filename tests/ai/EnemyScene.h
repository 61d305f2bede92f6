// A world for the enemy tests: an animated model whose passes run on a game
// clock set by hand, the weapons system with simple shots standing in for
// every prototype an enemy launches (so the launches can be read back), the
// shot level's player car as a box with a script, the game data for the
// reward, and the scripts "gamemenu" and "level1" (of the group "level").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "ai/AI_Enemy.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "support/AnimatedTestObject.h"
#include "support/LogCapture.h"
#include "support/ScriptTestSupport.h"
#include "support/TempDir.h"
#include "weapons/ShotScene.h"
#include "world/PGameData.h"

// Four frames of an eighth of a second: one pass plays 0.5 s and is found
// over by the next frame of 1/16 s, which starts the next play.
constexpr float kPass = 0.5625f;

class EnemyScene {
 public:
  EnemyScene() {
    g_FrameTime = 0;
    g_GameTime = 100;
    WriteScript("player", "while true do Update() end");
    WriteScript("gamemenu", "while true do Update() end");
    WriteScript("level1", "while true do Update() end");
    WriteList("player t_level\ngamemenu t_interface\nlevel1 t_level level\n");
    EXPECT_TRUE(scripts.LoadList());
    for (const char* name : {"player", "gamemenu", "level1"}) {
      scripts.GetScript(name)->Start();
      scripts.GetScript(name)->Update();
    }
    std::string lines;
    for (const char* name : {"blood1", "oil1", "trasser21", "trasser22", "trasser23", "srocket2",
                             "plazma_shot2", "rocket_exp2", "gib1", "gib2"}) {
      lines += std::string(name) + " simple none.rdf;player;0;0;;none\n";
    }
    weapons.LoadPrototypes(lines.data(), lines.size(), "Data\\weapons.dat");
    SetShotLevel(&level);
    // The player's car: a box 4 long across the road, its middle 1 up.
    player = std::make_unique<CPGameObject>("PLAYER");
    player->AddCollisionBox(CPBoundingBox(PVector3(0, 0, 1), PVector3(2, 1, 1)));
    player->SetScript(scripts.GetScript("player"));
    level.player = player.get();
    PlacePlayer({0, 0, 0});
  }
  ~EnemyScene() {
    SetShotLevel(nullptr);
    model.reset();
    player.reset();
    weapons.ClearShots();
    FlushDeferredDeletes();
    g_FrameTime = 0;
    g_GameTime = 0;
  }
  EnemyScene(const EnemyScene&) = delete;
  EnemyScene& operator=(const EnemyScene&) = delete;

  void PlacePlayer(const PVector3& at) {
    player->SetPosition(at);
    player->UpdateTransform();
  }

  // The enemy model at the position with every animation the controller
  // plays, and its controller.
  AI_Enemy* Enemy(const AI_EnemySetup& setup, const PVector3& at = {10, 0, 0}) {
    model = std::make_unique<CPGameObject>(setup.name);
    auto* animated = new CPAnimatedObject(model.get());
    AddTestPlays(*animated, animations,
                 {"idle", "melee1", "melee2", "fire_in", "fire", "fire_out", "death1"}, 300,
                 "enemy");
    model->SetRenderObject(RENDERKIND_ANIMATED, animated);
    model->AddCollisionBox(CPBoundingBox(PVector3(0, 0, 1), PVector3(0.5f, 0.5f, 1)));
    model->SetPosition(at);
    model->UpdateTransform();
    auto* enemy = new AI_Enemy(model.get(), setup);
    model->SetEnemy(enemy);
    return enemy;
  }

  // Game time runs on in frames of 1/16 s, the animations advancing each.
  void Run(float seconds) {
    const double end = g_GameTime + seconds;
    while (g_GameTime < end) {
      g_FrameTime = 0.0625f;
      g_GameTime += 0.0625;
      animations.Update();
    }
  }

  // The names of the live shots, in launch order, and the list emptied.
  std::vector<std::string> TakeLaunches() {
    std::vector<std::string> names;
    for (const auto& shot : weapons.GetLiveShots()) {
      names.push_back(shot->GetPrototypeName());
    }
    weapons.ClearShots();
    FlushDeferredDeletes();
    return names;
  }

  std::vector<std::string> TakeCommands(const char* scriptName) {
    return TakeCommandTexts(*scripts.GetScript(scriptName));
  }

  TempDir dir;
  LogCapture log;
  CPScriptManager scripts;
  CPGameData gameData;
  CPAnimationManager animations;
  FakeShotLevel level;
  CPWeaponsSystem weapons;
  std::unique_ptr<CPGameObject> player;
  std::unique_ptr<CPGameObject> model;
};
