// What a race needs of the script functions, by scenario: the clocks and
// their formatting, rounds, the mission's checkpoints in order, the car held
// for a countdown and released, the level-started flag the car reads, and the
// profile files the demo reads.
#include <gtest/gtest.h>

#include "GameWorldFixture.h"
#include "level/PCheckpointPointer.h"
#include "scriptapi/RaceScriptFunctions.h"
#include "vehicles/PCar.h"

namespace {

using RaceScriptFunctions = GameWorldTest;

// "a, b, c" of a call's results.
std::string Results(const std::string& call) {
  return "r = table.concat({" + call + "}, ', ')";
}

}  // namespace

TEST(TimeSplit, MinutesSecondsAndHundredths) {
  struct Case {
    float seconds;
    int32_t minutes, wholeSeconds, hundredths;
  };
  const Case cases[] = {
      {59.999f, 0, 59, 99},
      {61.5f, 1, 1, 50},
      {3600, 60, 0, 0},
      {0, 0, 0, 0},
      {0.25f, 0, 0, 25},
      {125.75f, 2, 5, 75},
      {-1.5f, 0, -1, -50},
      // Not a number counts as nothing; days of time stay whole numbers.
      {NAN, 0, 0, 0},
      {1e30f, 35791392, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const CPTimeSplit split = SplitTime(c.seconds);
    EXPECT_EQ(split.minutes, c.minutes);
    EXPECT_EQ(split.seconds, c.wholeSeconds);
    EXPECT_EQ(split.hundredths, c.hundredths);
  }
}

TEST_F(RaceScriptFunctions, TheRaceClockRunsWhileTheScriptsSayAndStopsAtTheFinish) {
  // Without a level the clock functions that need one do nothing.
  m_gameData.levelTime = 5;
  ASSERT_TRUE(Exec("ClearLevelTimers()\nSetUpdateTime(true)\nn = select('#', IsRaceStarted())"));
  EXPECT_EQ(Get("n"), "0");
  EXPECT_EQ(m_gameData.levelTime, 5);

  CPLevel* level = StartFixtureLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(Exec("ClearLevelTimers()\nSetUpdateTime(true)\nstarted = IsRaceStarted()"));
  EXPECT_EQ(Get("started"), "true");
  EXPECT_EQ(m_gameData.levelTime, 0);
  for (int i = 0; i < 80; ++i) {
    RunPass(0.03125f);
  }
  ASSERT_TRUE(Exec(Results("GetTime()") + "\nt = GetTime2()"));
  EXPECT_EQ(Get("r"), "0, 2, 50");
  EXPECT_NEAR(std::stod(Get("t")), 2.5, 1e-4);

  // The finish band stops the clock.
  Player()->SetPosition(PVector3(200, 0, 1));
  Player()->UpdateTransform();
  RunPass(0.05f);
  const float atFinish = m_gameData.levelTime;
  RunPass(0.05f);
  ASSERT_TRUE(Exec("started = IsRaceStarted()\nfinished = IsDamageMsg()"));
  EXPECT_EQ(Get("started"), "false");
  EXPECT_EQ(Get("finished"), "true");
  EXPECT_EQ(m_gameData.levelTime, atFinish);

  // The countdown takes the level-time coefficient.
  m_gameData.ReadDifficulty("1\n1\n1\n2\n", 8);
  ASSERT_TRUE(Exec("SetLevelTime(30)"));
  EXPECT_FLOAT_EQ(level->GetCountdown(), 60);
  const double gameTime = g_GameTime;
  g_GameTime = 754.25;
  ASSERT_TRUE(Exec(Results("GetFormattedTime(61.5)") + "\nfull = GetFullTime()"));
  g_GameTime = gameTime;
  EXPECT_EQ(Get("r"), "1, 1, 50");
  EXPECT_EQ(Get("full"), "754.25");
}

TEST_F(RaceScriptFunctions, RoundsAndMissionCounters) {
  m_gameData.roundRecord.currentRound = 3;
  m_gameData.roundRecord.roundTimes[0] = 61.5f;
  m_gameData.roundRecord.roundTimes[2] = 12.25f;
  // Arguments do not move the result table (it is filled where it stands).
  ASSERT_TRUE(
      Exec("SetNumRounds(4.7)\nrounds = GetRoundsNumber()\ncurrent = GetCurrentRound()\n"
           "count, t = UpdateRoundsTime({}, 'x', 3)\n"
           "first = table.concat({t[1], t[2], t[3], tostring(t[4])}, ' ')\n"
           "third = table.concat({t[9], t[10], t[11], tostring(t[12])}, ' ')\n"
           "fourth = tostring(t[16])\nsize = #t\n"
           "SetRoundTime(42.5)\nround = GetRoundTime()\n"
           "SetCurrentRace(7)\nmission = GetCurrentMission()\nSetCurrentMission(2)\n"
           "race = GetCurrentRace()\nSetNumRacesPassed(3)\npassed = GetNumRacesPassed()"));
  EXPECT_EQ(Get("rounds"), "4");
  EXPECT_EQ(Get("current"), "3");
  EXPECT_EQ(Get("count"), "40");
  EXPECT_EQ(Get("size"), "40");
  EXPECT_EQ(Get("first"), "1 1 50 true");
  EXPECT_EQ(Get("third"), "0 12 25 true");
  EXPECT_EQ(Get("fourth"), "false");
  EXPECT_EQ(Get("round"), "42.5");
  EXPECT_EQ(Get("mission"), "7");
  EXPECT_EQ(Get("race"), "2");
  EXPECT_EQ(Get("passed"), "3");
  EXPECT_FLOAT_EQ(m_gameData.roundTime, 42.5f);
}

TEST_F(RaceScriptFunctions, CheckpointsOfTheMissionInOrder) {
  TempDir::WriteFile("data/levels/mission.txt",
                     "1.0 -40 2 1 zombie,100 20 bonus,100\n"
                     "1.5 60 -3 2 robot,100 30 bonus,100\n"
                     "2.0 180 0 3 robot,100 40 bonus,100\n");
  // Reading the mission needs a level.
  ASSERT_TRUE(Exec("LoadMissionInfo('mission.txt')\nn = GetCheckPointsCount()"));
  EXPECT_EQ(Get("n"), "0");
  CPLevel* level = StartFixtureLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(
      Exec("LoadMissionInfo('mission.txt')\nn = GetCheckPointsCount()\n"
           "a = table.concat({GetCheckPointInfo(0)}, ' ')\n"
           "c = table.concat({GetCheckPointInfo(2.9)}, ' ')\n"
           "outside = select('#', GetCheckPointInfo(3)) + select('#', GetCheckPointInfo(-1))"));
  EXPECT_EQ(Get("n"), "3");
  EXPECT_EQ(Get("a"), "-40 2 1 1");
  EXPECT_EQ(Get("c"), "180 0 3 2");
  EXPECT_EQ(Get("outside"), "0");
  // A name out of the game folder or with a NUL byte reads nothing.
  ASSERT_TRUE(
      Exec("LoadMissionInfo('..\\\\levels\\\\mission.txt')\nm = GetCheckPointsCount()\n"
           "LoadMissionInfo('mission.txt\\0x')\nz = GetCheckPointsCount()"));
  EXPECT_EQ(Get("m"), "0");
  EXPECT_EQ(Get("z"), "0");

  // Nothing is shown before "ShowCheckPoint"; then the first marker, which the
  // script moves on to each checkpoint as the car passes the last.
  ASSERT_TRUE(Exec("ChangeCheckpointPosition(5, 5)"));
  EXPECT_EQ(level->GetShownCheckpoint(), nullptr);
  ASSERT_TRUE(Exec("LoadMissionInfo('mission.txt')\nShowCheckPoint()"));
  CPGameObject* marker = level->GetShownCheckpoint();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->IsVisible());
  ASSERT_NE(level->GetCheckpointPointer(), nullptr);
  EXPECT_EQ(level->GetCheckpointPointer()->GetTarget(), marker);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Exec("local x, y = GetCheckPointInfo(" + std::to_string(i) +
                     ")\nChangeCheckpointPosition(x, y)"));
    const float expected[][2] = {{-40, 2}, {60, -3}, {180, 0}};
    EXPECT_EQ(marker->GetPosition(), PVector3(expected[i][0], expected[i][1], 0));
    EXPECT_FLOAT_EQ(marker->GetWorldMatrix().GetTranslation().x, expected[i][0]);
  }
}

TEST_F(RaceScriptFunctions, TheCarIsHeldThroughTheCountdownAndDrivesAfter) {
  CPLevel* level = StartFixtureLevel();
  ASSERT_NE(level, nullptr);
  CPVehicle* car = Player();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->GetCar(), nullptr);
  // Let the car land on the road.
  for (int i = 0; i < 120; ++i) {
    RunPass(1.0f / 60);
  }
  const PVector3 start = car->GetPosition();
  Load(
      "LockPlayer(true)\nSetLevelStarted(false)\nwhile true do\n"
      "  SetCarParams(car, 1, 0)\n  Update()\nend");
  SetGlobalHandle(*m_script, "car", car);
  // The script's slice comes first in each frame, as in the kernel.
  CPLuaScript& driver = *m_script;
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      driver.Update();
      RunPass(1.0f / 60);
    }
  };
  frames(180);
  EXPECT_TRUE(car->locked);
  EXPECT_EQ(car->throttle, 0);
  EXPECT_LT(Vec3Length(car->GetPosition() - start), 0.5f) << "held while locked";
  EXPECT_FALSE(m_gameData.levelStarted);

  // Released: the same script's throttle now drives it.
  const std::unique_ptr<CPLuaScript> keptDriver = std::move(m_script);
  ASSERT_TRUE(Exec("LockPlayer(false)\nSetLevelStarted(true)\nSetUpdateTime(true)"));
  EXPECT_TRUE(m_gameData.levelStarted);
  frames(120);
  EXPECT_FALSE(car->locked);
  EXPECT_EQ(car->throttle, 1);
  EXPECT_GT(Vec3Length(car->GetPosition() - start), 2.0f);
  EXPECT_GT(m_gameData.levelTime, 1.9f);
}

TEST_F(RaceScriptFunctions, ANitroEndsOnlyOnceTheLevelIsStarted) {
  CPLevel* level = StartFixtureLevel();
  ASSERT_NE(level, nullptr);
  CPCar* car = Player() ? Player()->GetCar() : nullptr;
  ASSERT_NE(car, nullptr);
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "started" : "not started");
    car->SetNitroCharge(100);
    Load(std::string("SetLevelStarted(") + (started ? "true" : "false") + ")\nSetBrake(car, true)");
    SetGlobalHandle(*m_script, "car", Player());
    Run();
    EXPECT_GT(car->GetNitroBoost(), 0);
    for (int i = 0; i < 60; ++i) {
      RunPass(1.0f / 60);
    }
    if (started) {
      EXPECT_EQ(car->GetNitroCharge(), 0);
      EXPECT_EQ(car->GetNitroBoost(), 0);
    } else {
      EXPECT_EQ(car->GetNitroCharge(), 100);
      EXPECT_GT(car->GetNitroBoost(), 0);
    }
    Load("SetBrake(car, false)");
    SetGlobalHandle(*m_script, "car", Player());
    Run();
  }
}

TEST_F(RaceScriptFunctions, TheProfileFilesTheDemoReads) {
  TempDir::WriteFile("data/player.dat",
                     "machinegun\nnone\nnone\nmine1\narmor1\nbumper1\nengine1\nsmartbomb\n2\n"
                     "nitro\nnone\n");
  TempDir::WriteFile("data/coeff.dat", "1\n0.5\n2\n3\n");
  ASSERT_TRUE(
      Exec("InitPlayer()\nSetDifficult(false)\nSetPlayerName('uaz')\ncar = GetActiveCar()"));
  EXPECT_EQ(m_gameData.GetWorkingCarSetup().weapon1, "machinegun");
  EXPECT_EQ(m_gameData.GetWorkingCarSetup().superWeaponCount, 2);
  EXPECT_FLOAT_EQ(m_gameData.GetDamageFactor(), 0.5f);
  EXPECT_FLOAT_EQ(m_gameData.GetLevelTimeFactor(), 3);
  EXPECT_FALSE(m_gameData.allUnlocked);
  EXPECT_EQ(Get("car"), "uaz_469");
  // All unlocked on a difficulty other than 0: every coefficient is 1.
  g_Settings.cam_speed = 1;
  ASSERT_TRUE(Exec("SetDifficult(true)"));
  EXPECT_TRUE(m_gameData.allUnlocked);
  EXPECT_FLOAT_EQ(m_gameData.GetLevelTimeFactor(), 1);
}

// A car given a time bonus is not put back on its wheels by the respawn a
// fallen car asks for (only a forced one); one without is.
TEST_F(RaceScriptFunctions, ATimeBonusHoldsOffTheRespawnOfAFallenCar) {
  ASSERT_NE(StartFixtureLevel(), nullptr);
  CPVehicle* car = Player();
  ASSERT_NE(car, nullptr);
  car->locked = false;
  const auto fall = [car] {
    car->SetPosition(PVector3(3, 4, 0.1f));
    car->SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), 1.5f));
  };
  fall();
  car->Respawn(false);
  EXPECT_NE(car->GetPosition(), PVector3(3, 4, 0.1f)) << "no bonus: put back";
  fall();
  Load("SetTimeBonus(nil)\nSetTimeBonus(car)");
  SetGlobalHandle(*m_script, "car", car);
  Run();
  car->Respawn(false);
  EXPECT_EQ(car->GetPosition(), PVector3(3, 4, 0.1f));
  // For four seconds of the car's frames.
  const auto after = [car](float seconds) {
    g_FrameTime = seconds;
    car->Update();
    car->Respawn(false);
    return car->GetPosition();
  };
  EXPECT_EQ(after(3.9f), PVector3(3, 4, 0.1f));
  EXPECT_NE(after(0.2f), PVector3(3, 4, 0.1f));
}
