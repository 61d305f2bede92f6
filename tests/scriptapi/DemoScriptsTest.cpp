// The demo's own level scripts, read from the game directory, run in the
// script world against the fixture level: the car's script holds the car at
// the start until the main script starts the race, counts down with the
// start shot, lets the car go with the engine running, moves the
// checkpoint arch on and has the computer cars fire bursts while the car is
// in their line; the crates' script opens and shuts the lids as the car
// comes by and goes past, and bursts a crate a rocket strikes.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameWorldFixture.h"
#include "level/PCamera.h"
#include "support/BuildPaths.h"
#include "vehicles/PCar.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PPartAnimation.h"

namespace {

class DemoScripts : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    // The player car's engine (named after its model, "car") and the demo's
    // mission.
    WriteTone("data/sounds/car_main.wav", 4000);
    TempDir::WriteFile("data/levels/level1.txt",
                       TempDir::ReadFile(std::string(BuiltGameDir()) + "/Data/Levels/level1.txt"));
    // The car's script loads the roadside's from the game directory.
    TempDir::WriteFile(
        "data/scripts/roadside.lua",
        TempDir::ReadFile(std::string(BuiltGameDir()) + "/Data/Scripts/roadside.lua"));
    ASSERT_NE(StartFixtureLevel(), nullptr);
    ASSERT_NE(Player(), nullptr);
    ASSERT_NE(Player()->GetCar(), nullptr);
    // Let the car land on the road.
    for (int i = 0; i < 120; ++i) {
      RunPass(1.0f / 60);
    }
  }

  // Loads the demo's script of that name and hands it an object as the level
  // does ("add_object" with the object's handle).
  void LoadDemoScript(const char* name, const CPObject* object) {
    Load(TempDir::ReadFile(std::string(BuiltGameDir()) + "/Data/Scripts/" + name + ".lua"));
    m_script->PushCommand("add_object", HandleToString(GetObjectHandle(object)));
  }
  // What the main script tells the car's script once the player starts the
  // race.
  void StartRace() { m_script->PushCommand("start_race", ""); }
  // Frames of 1/60 s, the script's slice first as in the kernel.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      m_script->Update();
      RunPass(1.0f / 60);
    }
  }
  // A "main" script that keeps the last command it heard, with its
  // parameters, in `heard`.
  CPSmartPtr<CPLuaScript> StartMain() {
    TempDir::WriteFile("data/scripts/list.dat", "main t_system\n");
    TempDir::WriteFile("data/scripts/main.lua",
                       "while true do\n"
                       "  while SetNextCommand(globalObject) do\n"
                       "    heard = GetCurrentCommand(globalObject) .. ' ' ..\n"
                       "        table.concat({GetCurrentParams(globalObject)}, ' ')\n"
                       "  end\n"
                       "  Update()\n"
                       "end\n");
    if (!m_manager->LoadList()) {
      return {};
    }
    CPSmartPtr<CPLuaScript> main = m_manager->GetScript("main");
    if (main) {
      main->Start();
    }
    return main;
  }
  void MovePlayer(float x) {
    PVector3 at = Player()->GetPosition();
    at.x = x;
    Player()->SetPosition(at);
    Player()->UpdateTransform();
  }
};

}  // namespace

TEST_F(DemoScripts, TheCarIsHeldForTheCountdownWithTheStartShotThenRaces) {
  CPLevel* level = GetLevel();
  CPVehicle* car = Player();
  CNSound* engine = car->GetCar()->GetSounds().engine.Get();
  ASSERT_NE(engine, nullptr);
  LoadDemoScript("jeep", car);

  // The first slice: the car held, the race not started, the camera
  // circling the car about its middle, the first arch marked.
  m_script->Update();
  ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
  EXPECT_TRUE(car->locked);
  EXPECT_FALSE(m_gameData.levelStarted);
  EXPECT_EQ(level->GetCameraBehaviour(), 1);
  const PVector3 focus = level->GetCameraObject()->GetFocus();
  EXPECT_NEAR(focus.x, car->GetPosition().x, 1e-3f);
  EXPECT_NEAR(focus.z, car->GetPosition().z + 1, 1e-3f);
  CPGameObject* arch = level->GetShownCheckpoint();
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(arch->GetPosition(), PVector3(-280, 0, 0));

  // Behind the menus it stays so, however long: no countdown, no clock.
  Frames(400);
  EXPECT_TRUE(car->locked);
  EXPECT_FALSE(m_gameData.levelStarted);
  EXPECT_EQ(m_gameData.levelTime, 0.0f);
  EXPECT_FALSE(m_log.Contains("Race: ")) << m_log.Text();

  // The race starts: the countdown from now.
  StartRace();
  m_script->Update();
  EXPECT_TRUE(m_log.Contains("Race: 5 checkpoints, the start in 3 s")) << m_log.Text();

  // Still held just before three seconds; the engine waits for the start.
  RunPass(1.0f / 60);
  Frames(170);
  EXPECT_TRUE(car->locked);
  EXPECT_FALSE(m_gameData.levelStarted);
  EXPECT_FALSE(engine->IsPlaying());
  EXPECT_FALSE(m_log.Contains("Race: go!"));

  // Then let go: the race clock runs, the camera follows, the engine sounds.
  Frames(20);
  EXPECT_FALSE(car->locked);
  EXPECT_TRUE(m_gameData.levelStarted);
  EXPECT_EQ(level->GetCameraBehaviour(), 0);
  EXPECT_TRUE(engine->IsPlaying());
  Frames(30);
  EXPECT_GT(m_gameData.levelTime, 0.4f);
  for (const char* line : {"Race: 3", "Race: 2", "Race: 1", "Race: go!"}) {
    EXPECT_TRUE(m_log.Contains(line)) << line;
  }

  // The fixture car starts past the first three arches: they are passed one
  // a frame, in order, and the mark stands on the fourth; past that, on the
  // finish line.
  size_t at = 0;
  for (const char* line :
       {"Race: checkpoint 1 at 0:", "Race: checkpoint 2 at 0:", "Race: checkpoint 3 at 0:"}) {
    at = m_log.Text().find(line, at);
    ASSERT_NE(at, std::string::npos) << line << m_log.Text();
  }
  EXPECT_EQ(arch->GetPosition(), PVector3(360, 0, 0));
  MovePlayer(365);
  Frames(2);
  EXPECT_TRUE(m_log.Contains("Race: checkpoint 4 at 0:")) << m_log.Text();
  EXPECT_EQ(arch->GetPosition(), PVector3(560, 0, 0));
}

// Frames of seconds (a slow machine, the frame that loaded the level) still
// give every second of the countdown its beep, in order, before the start.
TEST_F(DemoScripts, LongFramesStillCountEverySecondDown) {
  LoadDemoScript("jeep", Player());
  StartRace();
  m_script->Update();
  for (int i = 0; i < 20; ++i) {
    RunPass(3.5f);
    m_script->Update();
  }
  size_t at = 0;
  for (const char* line : {"Race: 3", "Race: 2", "Race: 1", "Race: go!"}) {
    at = m_log.Text().find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << m_log.Text();
  }
}

TEST_F(DemoScripts, CrateLidsOpenAsTheCarComesAndShutBehindIt) {
  auto* crate = new CPGameObject("crate");
  auto* lid = new CPGameObject("lid");
  crate->AddChild(lid);
  CPPartAnimation* swings[2] = {};
  const char* names[2] = {"open", "close"};
  for (int i = 0; i < 2; ++i) {
    swings[i] = new CPPartAnimation();
    swings[i]->SetKeys({PMatrix(), MatrixTranslation(0, 0, 1), MatrixTranslation(0, 0, 1)},
                       {0.5f, 0, 0});
    swings[i]->SetOwner(lid);
    lid->AddAnimation(names[i], swings[i]);
  }
  const float crateX = Player()->GetPosition().x + 100;
  crate->SetPosition(PVector3(crateX, 10, 0));
  crate->UpdateTransform();
  GetLevel()->GetExtraObjects().push_back(crate);
  crate->Activate(200);
  LoadDemoScript("crate", crate);

  struct Step {
    float carX;
    bool open, close;
  };
  // Far off, then within reach ahead, then well past it.
  const Step steps[] = {
      {crateX - 60, false, false}, {crateX - 20, true, false}, {crateX + 60, false, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.carX - crateX);
    MovePlayer(step.carX);
    Frames(2);
    ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
    EXPECT_EQ(swings[0]->IsStarted(), step.open);
    EXPECT_EQ(swings[1]->IsStarted(), step.close);
    Frames(60);
  }
  crate->Deactivate();
  GetLevel()->GetExtraObjects().clear();
  delete crate;
}

// A rocket that strikes a crate ("shot" with the crate's handle first) blows
// it apart once: the crate is hidden and out of the ray tests, and the burst
// is launched over it; a strike on anything else leaves the crates be.
TEST_F(DemoScripts, ACrateARocketStrikesBurstsApartOnce) {
  CPWeaponsSystem weapons;
  const std::string lines = "crate_burst simple none.rdf;player;0;0;-;none\n";
  weapons.LoadPrototypes(lines.data(), lines.size(), "weapons.dat");
  auto* crate = new CPGameObject("crate");
  crate->SetPosition(PVector3(Player()->GetPosition().x + 300, 10, 2));
  crate->UpdateTransform();
  GetLevel()->GetExtraObjects().push_back(crate);
  crate->Activate(200);
  LoadDemoScript("crate", crate);
  CPGameObject other("other");
  const std::string crateHandle = HandleToString(GetObjectHandle(crate));
  const std::string otherHandle = HandleToString(GetObjectHandle(&other));

  m_script->PushCommand("shot", otherHandle + "," + otherHandle + ",40.00");
  Frames(2);
  EXPECT_TRUE(crate->IsVisible());
  EXPECT_TRUE(weapons.GetLiveShots().empty());

  for (int strike = 0; strike < 2; ++strike) {
    m_script->PushCommand("shot", crateHandle + "," + crateHandle + ",40.00");
    Frames(2);
  }
  ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
  EXPECT_FALSE(crate->IsVisible());
  EXPECT_FALSE(crate->GetCollision());
  ASSERT_EQ(weapons.GetLiveShots().size(), 1u);
  EXPECT_EQ(weapons.GetLiveShots().front()->GetLaunchPosition(),
            crate->GetPosition() + PVector3(0, 0, 0.5f));
  crate->Deactivate();
  GetLevel()->GetExtraObjects().clear();
  delete crate;
}

// The race is against the mission's medal times: a finish within them tells
// "main" the time and the medal, and past the third the time is up.
TEST_F(DemoScripts, TheRaceEndsWithAMedalOrWhenItsTimeIsUp) {
  CPSmartPtr<CPLuaScript> main = StartMain();
  ASSERT_TRUE(main);
  const auto raceTo = [&](float seconds) {
    LoadDemoScript("jeep", Player());
    StartRace();
    Frames(200);  // the countdown
    EXPECT_TRUE(m_gameData.levelStarted);
    m_gameData.levelTime = seconds;
  };
  // The seconds go as the clock holds them, not rounded to a hundredth, so
  // that the result screen cuts them as the log does.
  struct Case {
    float seconds;
    const char* heard;
  };
  for (const Case& c : {Case{44.5f, "race_over finish 44.5 0"},
                        Case{55.0f, "race_over finish 55 1"}, Case{69.0f, "race_over finish 69 2"},
                        Case{39.49f, "race_over finish 39.490001678466797 0"}}) {
    raceTo(c.seconds);
    m_script->PushCommand("game_over", "");
    m_script->Update();
    main->Update();
    EXPECT_EQ(Global(*main, "heard"), c.heard);
  }
  raceTo(70.5f);
  Frames(1);
  main->Update();
  EXPECT_EQ(Global(*main, "heard"), "race_over timeup");
  EXPECT_TRUE(Player()->locked);
  EXPECT_TRUE(m_log.Contains("Race: time up")) << m_log.Text();
  main->Stop();
}

// Each computer car the level hands the car's script takes its machine gun;
// once the race runs it fires bursts (0.4 s of every 2.5 s) while the car is
// ahead of it (along the track) within reach, and holds its fire otherwise.
TEST_F(DemoScripts, ComputerCarsFireBurstsWhileTheCarIsAheadWithinReach) {
  const std::filesystem::path game = std::filesystem::path(BuiltGameDir()) / "Data";
  for (const char* file : {"catalogue.txt", "player.dat"}) {
    std::filesystem::copy_file(game / file, std::string("data/") + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  m_gameData.LoadCatalogues();
  m_gameData.LoadPlayer();
  CPGameObject* made =
      m_factory.CreateOpponent("car", "car.rdf", Player()->GetPosition() - PVector3(20, 0, 0),
                               Player()->GetOrientation(), kVehicleDarkSide);
  auto* opponent = dynamic_cast<CPVehicle*>(made);
  ASSERT_NE(opponent, nullptr);
  LoadDemoScript("jeep", Player());
  StartRace();
  m_script->PushCommand("opponent_car", HandleToString(GetObjectHandle(opponent)));
  // The computer car held that far behind the car and aside of it: in how
  // many frames of one burst period (150 frames of 1/60 s) it holds its
  // trigger.
  const auto heldFrames = [&](float behind, float aside) {
    int held = 0;
    for (int i = 0; i < 150; ++i) {
      opponent->SetPosition(Player()->GetPosition() - PVector3(behind, aside, 0));
      opponent->UpdateTransform();
      m_script->Update();
      held += opponent->GetWeapons().IsTriggerHeld() ? 1 : 0;
      RunPass(1.0f / 60);
    }
    return held;
  };

  m_script->Update();
  EXPECT_FALSE(opponent->GetWeapons().IsTriggerHeld()) << "not during the countdown";
  EXPECT_EQ(opponent->GetWeapons().GetName(), "mgun");
  EXPECT_NE(opponent->GetWeapons().GetModel(), nullptr);
  Frames(200);
  ASSERT_TRUE(m_gameData.levelStarted);
  const struct {
    float behind;
    float aside;
    bool fires;
  } cases[] = {{20, 0, true},   {20, 15, true}, {45, 0, false}, {10, 15, false},
               {-10, 0, false}, {30, -5, true}, {0, 0, false}};
  for (const auto& c : cases) {
    const int held = heldFrames(c.behind, c.aside);
    if (c.fires) {
      EXPECT_NEAR(held, 24, 1) << c.behind << " behind, " << c.aside << " aside";
    } else {
      EXPECT_EQ(held, 0) << c.behind << " behind, " << c.aside << " aside";
    }
  }
  opponent->Deactivate();
  DeferDelete(opponent);
}

// Computer cars carry the player's setup: the first of a race takes its
// plasma gun wherever the setup holds one, the others the weapon after the
// first slot.
TEST_F(DemoScripts, TheFirstComputerCarTakesThePlasmaGunOfTheSetup) {
  const struct {
    const char* weapons[3];
    const char* first;
    const char* second;
  } cases[] = {
      {{"plasma", "mgun", "rlauncher"}, "plasma", "mgun"},
      {{"mgun", "shotgun", "plasma"}, "plasma", "shotgun"},
      {{"mgun", "", "plasma"}, "plasma", "plasma"},
      {{"firethrower", "mgun", "rlauncher"}, "mgun", "mgun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.weapons[0]) + " " + c.weapons[1] + " " + c.weapons[2]);
    CPCarSetup setup;
    setup.weapon1 = c.weapons[0];
    setup.weapon2 = c.weapons[1];
    setup.weapon3 = c.weapons[2];
    m_gameData.SetCarSetup(setup);
    m_gameData.CommitCarSetup();
    LoadDemoScript("jeep", Player());
    std::vector<CPVehicle*> opponents;
    for (int i = 0; i < 2; ++i) {
      auto* opponent = dynamic_cast<CPVehicle*>(m_factory.CreateOpponent(
          "car", "car.rdf", Player()->GetPosition() - PVector3(20.0f + 10 * float(i), 0, 0),
          Player()->GetOrientation(), kVehicleDarkSide));
      ASSERT_NE(opponent, nullptr);
      m_script->PushCommand("opponent_car", HandleToString(GetObjectHandle(opponent)));
      opponents.push_back(opponent);
    }
    m_script->Update();
    EXPECT_EQ(opponents[0]->GetWeapons().GetName(), c.first);
    EXPECT_EQ(opponents[1]->GetWeapons().GetName(), c.second);
    for (CPVehicle* opponent : opponents) {
      opponent->Deactivate();
      DeferDelete(opponent);
    }
  }
}

// In the race what strikes the car costs its armour; once the armour is spent
// the car is wrecked where it stands, the race clock stops, and after three
// seconds of the wreck burning "main" hears that the race is lost, with the
// race's time.
TEST_F(DemoScripts, ACarWithItsArmourSpentIsWreckedAndTheRaceLost) {
  CPSmartPtr<CPLuaScript> main = StartMain();
  ASSERT_TRUE(main);
  CPVehicle* car = Player();
  LoadDemoScript("jeep", car);
  m_script->PushCommand("damage", "30.00");
  Frames(1);
  EXPECT_FLOAT_EQ(car->armour, car->maxArmour) << "no damage before the race";
  StartRace();
  Frames(200);
  ASSERT_TRUE(m_gameData.levelStarted);
  const float before = car->armour;
  m_script->PushCommand("damage", "30.00");
  Frames(1);
  EXPECT_FLOAT_EQ(car->armour, before - 30);

  m_gameData.levelTime = 12.5f;
  m_script->PushCommand("player_dead", "");
  Frames(1);
  ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
  EXPECT_FALSE(car->IsVisible());
  EXPECT_FALSE(car->GetCollision());
  EXPECT_TRUE(car->locked);
  EXPECT_TRUE(m_log.Contains("Race: the car is destroyed at 0:12.50")) << m_log.Text();
  m_script->PushCommand("damage", "30.00");
  Frames(170);
  main->Update();
  EXPECT_EQ(Global(*main, "heard"), "nil") << "the wreck burns first";
  EXPECT_FLOAT_EQ(car->armour, before - 30);
  Frames(10);
  main->Update();
  EXPECT_EQ(Global(*main, "heard"), "race_over destroyed 12.5");
  main->Stop();
}
