// The animated enemy's controller: its melee and fire cycles at the report
// frames, damage by splash and side, the reward and death paid once, gibs,
// the exploding kind and its blow's placement when the enemy faces across
// its rest axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EnemyScene.h"
#include "Sound/NAudio.h"
#include "Sound/SoundFixtures.h"
#include "platform/Random.h"
#include "world/PPhysicData.h"

namespace {

// Each blow is, in order, its start, its reach, a push vector, the push strength and the damage,
// as the table reads them. Here melee1 deals 5 and melee2 deals 7.
AI_EnemySetup Zombie() {
  AI_EnemySetup setup;
  setup.name = "zombie";
  setup.health = 30;
  setup.reward = 25;
  setup.meleeRange = 4;
  setup.melee1 = {2, PVector3(0, -2, 1), PVector3(0, -1, 0), 10, 5};
  setup.melee2 = {1, PVector3(0, -2, 1), PVector3(0, -1, 0), 20, 7};
  return setup;
}

// The state table turns the controller's state 1 into 11 and its state 4 into 44; the tests below
// read these on return to idle and on death.
AI_EnemySetup Gunner(const std::string& weapon) {
  AI_EnemySetup setup = Zombie();
  setup.name = "robot";
  setup.splash = "oil1";
  setup.weaponKind = weapon;
  setup.fireRange = 30;
  // A start of 2 and a muzzle half a unit forward along -y and 1.5 up.
  setup.fire = {2, PVector3(0, -0.5f, 1.5f)};
  setup.stateTable = {{1, 11}, {4, 44}};
  return setup;
}

}  // namespace

TEST(EnemyTest, MeleeVariantsFollowTheRandomSequenceAndEachBlowHitsTheCarAtItsReport) {
  for (int32_t variants : {1, 2}) {
    SCOPED_TRACE(variants);
    EnemyScene scene;
    AI_EnemySetup setup = Zombie();
    setup.meleeVariants = variants;
    // The enemy at 13 and the car at 10 are 3 apart, inside the melee range of 4.
    AI_Enemy* enemy = scene.Enemy(setup, {13, 0, 0});
    scene.PlacePlayer({10, 0, 0});
    // Begin starts melee1 whatever the draw; the reseed further down sets the sequence the passes
    // then draw from.
    SRand(3);
    enemy->Begin();
    EXPECT_EQ(enemy->GetCurrentAnimation(), "melee1");
    // The model turned to face the car: its -y now points along -x.
    const PVector3 forward = Vec3TransformNormal(
        PVector3(0, -1, 0), MatrixRotationQuaternion(scene.model->GetOrientation()));
    EXPECT_NEAR(forward.x, -1, 1e-5f);

    std::vector<std::string> expected;
    std::vector<std::string> damages;
    std::string current = "melee1";
    // The same seed is set again before the passes, so this loop draws the same numbers the
    // controller will draw.
    SRand(3);
    for (int pass = 0; pass < 6; ++pass) {
      // The blow that lands in a pass is the one playing when that pass starts, so its damage is
      // recorded before the next variant is chosen.
      damages.push_back(current == "melee1" ? "damage(5.00)" : "damage(7.00)");
      // With one variant Rand() % 1 is always 0, so every pass plays melee1.
      current = "melee" + std::to_string(Rand() % variants + 1);
      expected.push_back(current);
    }
    SRand(3);
    std::vector<std::string> played;
    std::vector<std::string> heard;
    for (int pass = 0; pass < 6; ++pass) {
      scene.Run(kPass);
      played.push_back(enemy->GetCurrentAnimation());
      for (const std::string& command : scene.TakeCommands("player")) {
        heard.push_back(command);
      }
    }
    EXPECT_EQ(played, expected);
    EXPECT_EQ(heard, damages);
    // With seed 3 and two variants at least one pass must play melee2, so both damages are really
    // checked.
    if (variants == 2) {
      EXPECT_NE(std::count(played.begin(), played.end(), "melee2"), 0);
    }
  }
}

TEST(EnemyTest, TheBlowsSoundIsHeardWhereTheBlowLands) {
  EnemyScene scene;
  WriteTone("Data/Sounds/punch.wav", 2000);
  // The sound is listed as 3d, so its buffer has a position to read back.
  TempDir::WriteFile("Data/Sounds/Sounds.dat", "punch;punch.wav;3d\n");
  CNAudio audio;
  ASSERT_TRUE(audio.Init(nullptr));
  AI_EnemySetup setup = Zombie();
  setup.sounds["hit1"] = "punch";
  AI_Enemy* enemy = scene.Enemy(setup, {13, 0, 0});
  scene.PlacePlayer({10, 0, 0});
  enemy->Begin();
  scene.Run(kPass);
  ASSERT_EQ(scene.TakeCommands("player"), std::vector<std::string>{"damage(5.00)"});
  // Facing -x, its reach (0, -2, 1) lands 2 before it, 1 up.
  P3DBufferParams heard;
  ASSERT_EQ(audio.GetSound("punch")->GetBuffer()->Get3DBuffer()->GetAllParameters(&heard),
            kAudioOk);
  EXPECT_NEAR(heard.position.x, 11, 1e-4f);
  EXPECT_NEAR(heard.position.y, 0, 1e-4f);
  EXPECT_NEAR(heard.position.z, 1, 1e-4f);
}

TEST(EnemyTest, ACarOutOfReachEndsTheBlowsAndOneFarOffLeavesTheEnemyIdle) {
  EnemyScene scene;
  AI_Enemy* enemy = scene.Enemy(Zombie(), {13, 0, 0});
  scene.PlacePlayer({10, 0, 0});
  enemy->Begin();
  // The car moves after Begin, so melee1 is already playing when the car goes 53 away, far beyond
  // the range of 4.
  scene.PlacePlayer({-40, 0, 0});
  // The blow's report frame finds no car in reach, so no damage is sent and the pass ends in idle.
  scene.Run(kPass);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "idle");
  scene.Run(3 * kPass);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "idle");
  EXPECT_TRUE(scene.TakeCommands("player").empty());
}

TEST(EnemyTest, ARocketEnemyFiresPlasmaTwiceThenARocketOrPlasmaAndStopsWhenTheCarLeaves) {
  EnemyScene scene;
  // At 20 from the car the enemy is outside the melee range of 4 and inside the fire range of 30,
  // so it opens with fire_in.
  AI_Enemy* enemy = scene.Enemy(Gunner("rocket"), {20, 0, 0});
  scene.PlacePlayer({0, 0, 0});
  enemy->Begin();
  EXPECT_EQ(enemy->GetCurrentAnimation(), "fire_in");
  // fire_in launches nothing; only the fire passes launch.
  scene.Run(kPass);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "fire");
  EXPECT_TRUE(enemy->IsFiring());
  EXPECT_TRUE(scene.TakeLaunches().empty());

  SRand(11);
  // An odd first draw after seed 11 makes the third shot a rocket, an even one makes it plasma.
  const std::string third = Rand() % 2 ? "srocket2" : "plazma_shot2";
  SRand(11);
  std::vector<std::string> fired;
  for (int pass = 0; pass < 3; ++pass) {
    scene.Run(kPass);
    for (const std::string& name : scene.TakeLaunches()) {
      fired.push_back(name);
    }
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"plazma_shot2", "plazma_shot2", third}));

  // The shot leaves from the muzzle, turned with the enemy, towards the car.
  scene.Run(kPass);
  const CPShot* shot = scene.weapons.GetLiveShots().front().Get();
  // The muzzle's -0.5 along -y turns to -x with the enemy, so it leaves from 20 - 0.5 = 19.5 and
  // 1.5 up.
  EXPECT_NEAR(shot->GetLaunchPosition().x, 19.5f, 1e-4f);
  EXPECT_NEAR(shot->GetLaunchPosition().z, 1.5f, 1e-4f);
  EXPECT_LT(shot->GetLaunchDirection().x, -0.99f);
  // At the middle of the car's boxes (1 up), not at its position under
  // them, where shots would strike the road before it.
  EXPECT_NEAR(shot->GetLaunchDirection().z, -0.5f / std::hypot(19.5f, 0.5f), 1e-4f);

  // At 120 the car is beyond the fire range of 30, so the next pass plays fire_out.
  scene.PlacePlayer({-100, 0, 0});
  scene.Run(kPass);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "fire_out");
  scene.Run(kPass);
  EXPECT_FALSE(enemy->IsFiring());
  // The controller is back in state 1, which the state table turns into 11.
  EXPECT_EQ(enemy->GetState(), 11);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "idle");
}

TEST(EnemyTest, EachWeaponKindLaunchesItsOwnShots) {
  struct Case {
    const char* weapon;
    std::vector<std::string> shots;
  };
  // The shotgun launches eight pellets in one shot.
  const std::vector<std::string> pellets(8, "trasser23");
  for (const Case& c :
       {Case{"hmgun", {"trasser22"}}, Case{"plasma", {"plazma_shot2"}}, Case{"mgun", {"trasser21"}},
        Case{"lgun", {"trasser21"}}, Case{"shotgun", pellets}}) {
    SCOPED_TRACE(c.weapon);
    EnemyScene scene;
    AI_EnemySetup setup = Gunner(c.weapon);
    setup.fire.muzzle = PVector3(0, -0.5f, 0);
    AI_Enemy* enemy = scene.Enemy(setup, {20, 0, 0});
    // Straight along -y: the spread still has a turn to lean on.
    scene.PlacePlayer({20, -20, 0});
    enemy->Begin();
    // Two passes are fire_in and then the first fire, whose launches are taken.
    scene.Run(2 * kPass);
    EXPECT_EQ(scene.TakeLaunches(), c.shots);
    scene.Run(kPass);
    // The next pass's shots must all have finite directions pointing mostly down -y towards the
    // car.
    for (const auto& shot : scene.weapons.GetLiveShots()) {
      const PVector3& d = shot->GetLaunchDirection();
      EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
      EXPECT_LT(d.y, -0.9f);
    }
  }
}

// Here the last flag of Damage is set. A blood1 enemy loses no health and an oil1 one loses the
// full 10, yet both are marked hit and lose their pose drive.
TEST(EnemyTest, MachinesOnlyDamageSparesCreaturesButStopsThePoseDrive) {
  struct Case {
    const char* splash;
    float healthAfter;
  };
  for (const Case& c : {Case{"blood1", 30}, Case{"oil1", 20}}) {
    SCOPED_TRACE(c.splash);
    EnemyScene scene;
    AI_EnemySetup setup = Zombie();
    setup.splash = c.splash;
    AI_Enemy* enemy = scene.Enemy(setup);
    auto* data = new CPPhysicData(scene.model.get());
    scene.model->SetPhysicData(data);
    data->SetPoseDrive(PVector3(1, 0, 0), PVector3());
    // The hit is at (10, 0, 1), travelling along +x, for 10.
    scene.model->Damage({10, 0, 1}, {1, 0, 0}, 10, true, true);
    EXPECT_TRUE(enemy->IsHit());
    EXPECT_FALSE(data->HasPoseDrive());
    EXPECT_FLOAT_EQ(enemy->GetHealth(), c.healthAfter);
  }
}

// The fourth flag of Damage leaves the splash out.
TEST(EnemyTest, AHitThrowsItsSplashBackAlongTheShotUnlessToldNotTo) {
  EnemyScene scene;
  AI_Enemy* enemy = scene.Enemy(Zombie());
  scene.model->Damage({10, 0, 1}, {1, 0, 0}, 4, false, false);
  ASSERT_EQ(scene.weapons.GetLiveShots().size(), 1u);
  const CPShot* splash = scene.weapons.GetLiveShots().front().Get();
  EXPECT_EQ(splash->GetPrototypeName(), "blood1");
  EXPECT_NEAR(splash->GetLaunchPosition().z, 1, 1e-5f);
  // Back along the shot, as long as the damage.
  EXPECT_NEAR(splash->GetLaunchDirection().x, -4, 1e-5f);
  scene.TakeLaunches();
  // The same 4 again with no splash leaves 30 - 4 - 4 = 22.
  scene.model->Damage({10, 0, 1}, {1, 0, 0}, 4, true, false);
  EXPECT_TRUE(scene.TakeLaunches().empty());
  EXPECT_FLOAT_EQ(enemy->GetHealth(), 22);
  // An immune enemy takes nothing at all.
  AI_EnemySetup immune = Zombie();
  immune.immune = true;
  // Enemy builds a new model in place of the old one. Damage of 40 would kill a zombie of 30, but
  // the immune one is neither hit nor killed.
  AI_Enemy* ghost = scene.Enemy(immune);
  scene.model->Damage({10, 0, 1}, {1, 0, 0}, 40, false, false);
  EXPECT_FALSE(ghost->IsHit());
  EXPECT_FALSE(ghost->IsKilled());
  EXPECT_TRUE(scene.TakeLaunches().empty());
}

TEST(EnemyTest, AnEnemyTakesTheDamageAsGivenWhateverTheDifficulty) {
  EnemyScene scene;
  // The four coefficients set the damage factor to 3, yet the enemy still loses just 10, not 30.
  const char coefficients[] = "3\n3\n3\n3\n";
  scene.gameData.ReadDifficulty(coefficients, sizeof(coefficients) - 1);
  ASSERT_FLOAT_EQ(scene.gameData.GetDamageFactor(), 3);
  AI_Enemy* enemy = scene.Enemy(Zombie());
  scene.model->Damage({10, 0, 1}, {1, 0, 0}, 10, true, false);
  EXPECT_FLOAT_EQ(enemy->GetHealth(), 20);
}

TEST(EnemyTest, AHitOfExactlyTheHealthLeftKillsIt) {
  EnemyScene scene;
  AI_Enemy* enemy = scene.Enemy(Zombie());
  scene.model->Damage({10, 0, 1}, {1, 0, 0}, 10, true, false);
  EXPECT_FALSE(enemy->IsKilled());
  // After the first hit 20 is left, so a hit of 20 brings the health to exactly 0 and counts one
  // kill.
  scene.model->Damage({10, 0, 1}, {1, 0, 0}, 20, true, false);
  EXPECT_FLOAT_EQ(enemy->GetHealth(), 0);
  EXPECT_TRUE(enemy->IsKilled());
  EXPECT_EQ(scene.gameData.kills, 1);
}

TEST(EnemyTest, TwoKillingHitsInOneFramePayAndReportOnceAndTheBodyFalls) {
  EnemyScene scene;
  scene.gameData.SetMoney(100);
  // Emptying the menu's commands first leaves only the money change from the death.
  scene.TakeCommands("gamemenu");
  AI_Enemy* enemy = scene.Enemy(Gunner("mgun"), {10, 5, 0});
  scene.PlacePlayer({-100, 0, 0});
  enemy->Begin();
  scene.model->Damage({10, 5, 1}, {1, 0, 0}, 40, true, false);
  scene.model->Damage({10, 5, 1}, {1, 0, 0}, 40, true, false);
  // The second killing hit adds nothing: 100 plus the reward of 25 is paid once.
  EXPECT_FLOAT_EQ(scene.gameData.GetMoney(), 125);
  EXPECT_EQ(scene.gameData.kills, 1);
  EXPECT_EQ(scene.TakeCommands("gamemenu"), std::vector<std::string>{"change_money(125.00)"});
  EXPECT_EQ(scene.TakeCommands("level1"),
            std::vector<std::string>{"enemy_death(robot,10.00,5.00,0.00)"});
  // The controller's death state 4 is turned into 44 by the state table.
  EXPECT_EQ(enemy->GetState(), 44);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "death1");
  EXPECT_TRUE(scene.model->GetCollision());
  scene.Run(kPass);
  // The body keeps its collision until the death pass has played.
  EXPECT_FALSE(scene.model->GetCollision());
  EXPECT_EQ(enemy->GetDeathFlag(), 0);
  // The dead stay down.
  scene.PlacePlayer({10, 0, 0});
  // The car at (10, 0, 0) is 5 from the body, within the fire range, yet the dead enemy neither
  // fires nor changes its animation.
  scene.Run(3 * kPass);
  EXPECT_EQ(enemy->GetCurrentAnimation(), "death1");
  EXPECT_TRUE(scene.TakeLaunches().empty());
}

TEST(EnemyTest, ACreatureSetToBurstDiesInGibsAMachineDoesNot) {
  struct Case {
    const char* splash;
    bool gibs;
  };
  for (const Case& c : {Case{"blood1", true}, Case{"oil1", false}}) {
    SCOPED_TRACE(c.splash);
    EnemyScene scene;
    AI_EnemySetup setup = Zombie();
    setup.splash = c.splash;
    // The gibs leave from 1.25 above the hit point.
    setup.gibHeight = 1.25f;
    AI_Enemy* enemy = scene.Enemy(setup);
    enemy->SetBurstsIntoGibs(true);
    // A fixed seed fixes how many gibs are drawn, between 5 and 9.
    SRand(5);
    scene.model->Damage({10, 0, 1}, {1, 0, 0}, 50, true, false);
    // Only the creature that bursts is hidden; the oil1 machine stays visible and throws no gibs.
    EXPECT_EQ(scene.model->IsVisible(), !c.gibs);
    size_t gibs = 0;
    for (const auto& shot : scene.weapons.GetLiveShots()) {
      const std::string& name = shot->GetPrototypeName();
      if (name == "gib1" || name == "gib2") {
        ++gibs;
        EXPECT_NEAR(shot->GetLaunchPosition().z, 1.25f, 1e-5f);
      }
    }
    if (c.gibs) {
      EXPECT_GE(gibs, 5u);
      EXPECT_LE(gibs, 9u);
    } else {
      EXPECT_EQ(gibs, 0u);
    }
  }
}

TEST(EnemyTest, AnExplodingEnemyBlowsUpWhereItsBlowLandsAlsoFacingAcrossItsRestAxis) {
  // The rest axis is -y; the car lies along -x, a quarter turn away, so the
  // blow's reach (0, -2, 0) lands 2 towards the car.
  EnemyScene scene;
  AI_EnemySetup setup = Gunner("explosion");
  AI_Enemy* enemy = scene.Enemy(setup, {13, 0, 0});
  scene.PlacePlayer({10, 0, 0});
  enemy->Begin();
  // At 3 from the car even the exploding kind opens with a melee blow.
  EXPECT_EQ(enemy->GetCurrentAnimation(), "melee1");
  scene.Run(kPass);
  std::vector<std::string> launched;
  PVector3 blast;
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    launched.push_back(shot->GetPrototypeName());
    blast = shot->GetLaunchPosition();
  }
  EXPECT_EQ(launched, std::vector<std::string>{"rocket_exp2"});
  // The blast sits where the blow lands: 13 - 2 = 11 across, 1 up.
  EXPECT_NEAR(blast.x, 11, 1e-4f);
  EXPECT_NEAR(blast.y, 0, 1e-4f);
  EXPECT_NEAR(blast.z, 1, 1e-4f);
  // The blast kills the enemy itself, so it enters death state 44 and reports its death at its own
  // position.
  EXPECT_EQ(enemy->GetState(), 44);
  EXPECT_EQ(scene.TakeCommands("level1"),
            std::vector<std::string>{"enemy_death(robot,13.00,0.00,0.00)"});
  // It blew itself up once: gone, and no second blast.
  EXPECT_FALSE(scene.model->IsVisible());
  EXPECT_FALSE(scene.model->GetCollision());
  scene.TakeLaunches();
  scene.Run(3 * kPass);
  EXPECT_TRUE(scene.TakeLaunches().empty());
}

TEST(EnemyTest, BlowsStartAboveTheEnemysFeetSoTheyLandOnAHillToo) {
  EnemyScene scene;
  // Enemy and car both stand 40 up, and the blow must still reach the car for its damage of 5.
  AI_Enemy* enemy = scene.Enemy(Zombie(), {13, 0, 40});
  scene.PlacePlayer({10, 0, 40});
  enemy->Begin();
  scene.Run(kPass);
  EXPECT_EQ(scene.TakeCommands("player"), std::vector<std::string>{"damage(5.00)"});
}
