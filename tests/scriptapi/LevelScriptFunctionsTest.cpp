// The script functions that make, start, stop and delete the level and
// switch its chase camera.
#include <gtest/gtest.h>

#include "ScriptApiFixture.h"
#include "engine/PEventCounts.h"
#include "level/LevelFixture.h"
#include "level/PCamera.h"
#include "ui/PLensFlare.h"
#include "world/PGameData.h"

namespace {

class LevelScriptFunctions : public ScriptApiTest {
 protected:
  // The level file "fixture" has to exist before any script calls InitLevel('fixture'); no file
  // named "missing" is ever written, and the second test depends on that.
  void SetUp() override {
    ScriptApiTest::SetUp();
    levelfixture::WriteModels();
    levelfixture::WriteLevel("fixture", levelfixture::EveryKind());
  }
  // The level is destroyed before deferred deletes are flushed and before the base TearDown, so a
  // level a test leaves behind is gone before the next test and GetLevel() starts out null.
  void TearDown() override {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    ScriptApiTest::TearDown();
  }
};

}  // namespace

// With no level every call returns quietly. ChangeGameCamera gives -1, GetPlayerPosition gives
// three zeros, and GetCameraPositions returns no values at all, so select('#') counts 0. None of
// these calls creates a level.
TEST_F(LevelScriptFunctions, WithoutALevelNothingHappens) {
  ASSERT_TRUE(
      Exec("StartLevel()\nStopLevel()\nDeleteLevel()\nSetCameraPlayer(true)\n"
           "SetFOV(60)\nmode = ChangeGameCamera()\n"
           "position = table.concat({GetPlayerPosition()}, ',')\n"
           "cameras = select('#', GetCameraPositions())"));
  EXPECT_EQ(Get("mode"), "-1");
  EXPECT_EQ(Get("position"), "0,0,0");
  EXPECT_EQ(Get("cameras"), "0");
  EXPECT_EQ(GetLevel(), nullptr);
}

TEST_F(LevelScriptFunctions, InitStartStopAndDeleteTheLevel) {
  ASSERT_TRUE(Exec("InitLevel('fixture')"));
  CPLevel* first = GetLevel();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsLoaded());
  ASSERT_TRUE(Exec("StartLevel()"));
  EXPECT_FALSE(first->IsStopped());
  ASSERT_TRUE(Exec("StopLevel()"));
  EXPECT_TRUE(first->IsStopped());

  // A second "InitLevel" replaces the level that exists.
  ASSERT_TRUE(Exec("InitLevel('fixture')"));
  // The level is read again through GetLevel() because a second InitLevel replaces it, so `first`
  // must not be used after this point.
  EXPECT_NE(GetLevel(), nullptr);
  EXPECT_TRUE(GetLevel()->IsLoaded());
  ASSERT_TRUE(Exec("DeleteLevel()"));
  EXPECT_EQ(GetLevel(), nullptr);

  // A level whose file is missing stays empty and does not start.
  ASSERT_TRUE(Exec("InitLevel('missing')\nStartLevel()\nmode = ChangeGameCamera()"));
  // InitLevel still makes a level object for a file that does not exist. That level is not loaded,
  // and StartLevel leaves it stopped. ChangeGameCamera still works on it and returns 1, as the
  // first switch on the fixture level does.
  ASSERT_NE(GetLevel(), nullptr);
  EXPECT_FALSE(GetLevel()->IsLoaded());
  EXPECT_TRUE(GetLevel()->IsStopped());
  EXPECT_EQ(Get("mode"), "1");
}

// A stop counts among the play's events only when it stopped a level that
// ran: not one loaded and never started, nor one stopped already.
TEST_F(LevelScriptFunctions, OnlyStoppingARunningLevelCounts) {
  CPEventCounts::Start("counts.txt");
  ASSERT_TRUE(Exec("InitLevel('fixture')\nStopLevel()"));
  // count() is used instead of [] so that the check adds no "level.stop" key. Stopping a level
  // that was loaded but never started leaves no entry at all.
  EXPECT_EQ(CPEventCounts::Snapshot().count("level.stop"), 0u);
  ASSERT_TRUE(Exec("StartLevel()\nStopLevel()\nStopLevel()"));
  // In StartLevel, StopLevel, StopLevel, only the first stop finds the level running, so the count
  // is 1, not 2.
  EXPECT_EQ(CPEventCounts::Snapshot()["level.stop"], 1);
  CPEventCounts::Finish();
}

TEST_F(LevelScriptFunctions, CameraModesAndFieldOfView) {
  // Each ChangeGameCamera call steps the mode and returns the new one. Starting from mode 0, three
  // calls give 1, then 2, then wrap back to 0.
  ASSERT_TRUE(
      Exec("InitLevel('fixture')\na = ChangeGameCamera()\nb = ChangeGameCamera()\n"
           "c = ChangeGameCamera()"));
  EXPECT_EQ(Get("a"), "1");
  EXPECT_EQ(Get("b"), "2");
  EXPECT_EQ(Get("c"), "0");
  CPLevel* level = GetLevel();
  // SetCameraPlayer(true) sets mode 1. The test then forces mode 2 directly, and the camera is
  // fixed in that mode. SetCameraPlayer(false) goes back to mode 0, which frees the camera again.
  ASSERT_TRUE(Exec("SetCameraPlayer(true)"));
  EXPECT_EQ(level->GetCameraMode(), 1);
  level->SetCameraMode(2);
  ASSERT_TRUE(level->GetCameraObject()->IsFixed());
  ASSERT_TRUE(Exec("SetCameraPlayer(false)"));
  EXPECT_EQ(level->GetCameraMode(), 0);
  EXPECT_FALSE(level->GetCameraObject()->IsFixed());

  // SetFOV takes degrees, while the perspective cameras keep radians: 90 * pi / 180 = 1.5707963.
  // The camera object keeps its own value in degrees, 90.
  ASSERT_TRUE(Exec("SetFOV(90)"));
  CPCamera* camera = level->GetCameraObject();
  EXPECT_NEAR(camera->GetViewCamera()->GetFov(), 1.5707963f, 1e-6f);
  EXPECT_NEAR(camera->GetFarCamera()->GetFov(), 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(camera->GetFov(), 90);
  // Only the two perspective cameras take a new angle.
  ASSERT_TRUE(Exec("SetFOV(60)"));
  // 60 degrees is 60 * pi / 180 = 1.0471975 radians on both perspective cameras. The camera object
  // still answers 90, the value it took from the first SetFOV.
  EXPECT_NEAR(camera->GetViewCamera()->GetFov(), 1.0471975f, 1e-6f);
  EXPECT_NEAR(camera->GetFarCamera()->GetFov(), 1.0471975f, 1e-6f);
  EXPECT_FLOAT_EQ(camera->GetFov(), 90);
}

TEST_F(LevelScriptFunctions, SetLensFlareGivesTheLevelAFlare) {
  TempDir::WriteFile("data/Interface/lensflare2.int", "flare.tga\t50\t1\t1\t-1\t64\t64\t0\t0\n");
  // With no level, SetLensFlare does nothing and does not create a level.
  ASSERT_TRUE(Exec("SetLensFlare(1, 2, 3)"));
  EXPECT_EQ(GetLevel(), nullptr);
  ASSERT_TRUE(Exec("InitLevel('fixture')\nSetLensFlare(1, 2, 3)"));
  ASSERT_NE(GetLevel(), nullptr);
  CPLensFlare* flare = GetLevel()->GetLensFlare();
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->GetName(), "lensflare2");
  EXPECT_EQ(flare->GetRecords().size(), 1u);
  // Under the interface screens (200 and up, the race's panel at 199).
  EXPECT_EQ(flare->GetMesh()->GetMaterial()->GetOrder(), 198);
}

TEST_F(LevelScriptFunctions, PlayerAndCameraPositions) {
  ASSERT_TRUE(Exec("InitLevel('fixture')"));
  CPLevel* level = GetLevel();
  ASSERT_NE(level, nullptr);
  CPGameObject* player = level->GetPlayerObject();
  ASSERT_NE(player, nullptr);
  // The position comes back through the script as three numbers joined by commas, so 12.5 prints
  // as "12.5" and whole values print with no decimal point.
  player->SetPosition(PVector3(12.5f, -3, 2));
  ASSERT_TRUE(Exec("position = table.concat({GetPlayerPosition()}, ',')"));
  EXPECT_EQ(Get("position"), "12.5,-3,2");

  // The chase camera answers its eye and its focus; the fixed camera its eye
  // and its fixed target.
  CPCamera* camera = level->GetCameraObject();
  // Update has to run after SetFocus so that the view camera's eye is computed. The expected eye
  // is taken from the camera itself, not from fixed numbers.
  camera->SetFocus(PVector3(1, 2, 3));
  camera->Update();
  const PVector3 eye = camera->GetViewCamera()->GetEye();
  ASSERT_TRUE(Exec("e1, e2, e3, t1, t2, t3 = GetCameraPositions()"));
  EXPECT_NEAR(std::stof(Get("e1")), eye.x, 1e-3f);
  EXPECT_NEAR(std::stof(Get("e3")), eye.z, 1e-3f);
  // The focus (1, 2, 3) comes back as the three target values, which join to "123".
  EXPECT_EQ(Get("t1") + Get("t2") + Get("t3"), "123");
  // With the camera fixed, the answer is the fixed pose's eye (7, 8, 9) and then its target (4, 5,
  // 6). The up vector is not returned.
  camera->SetFixed(true);
  camera->SetFixedPose(PVector3(7, 8, 9), PVector3(4, 5, 6), PVector3(0, 0, 1));
  camera->Update();
  ASSERT_TRUE(Exec("cameras = table.concat({GetCameraPositions()}, ',')"));
  EXPECT_EQ(Get("cameras"), "7,8,9,4,5,6");
}

TEST_F(LevelScriptFunctions, TheLevelsSizeTheWeatherAndTheTransportCount) {
  // SetLevelTransportCount writes into this game data object, which is where the test reads
  // transportCount from.
  CPGameData data;
  // With no level, GetLevelSize returns no values.
  ASSERT_TRUE(Exec("n = select('#', GetLevelSize())"));
  EXPECT_EQ(Get("n"), "0");
  ASSERT_TRUE(Exec("InitLevel('fixture')\nw, h = GetLevelSize()"));
  ASSERT_NE(GetLevel(), nullptr);
  EXPECT_GT(GetLevel()->GetExtentX(), 0);
  EXPECT_EQ(std::stof(Get("w")), GetLevel()->GetExtentX());
  EXPECT_EQ(std::stof(Get("h")), GetLevel()->GetExtentY());

  // IsWeather is true for any nonzero weather setting, so both 1 and 3 give "true" and only 0
  // gives "false".
  for (const int32_t weather : {0, 1, 3}) {
    g_Settings.weather = weather;
    ASSERT_TRUE(Exec("r = tostring(IsWeather())"));
    EXPECT_EQ(Get("r"), weather ? "true" : "false") << weather;
  }

  // The count is cut to an integer, so 7.9 becomes 7. A missing argument counts as 0.
  ASSERT_TRUE(Exec("SetLevelTransportCount(7.9)"));
  EXPECT_EQ(data.transportCount, 7);
  ASSERT_TRUE(Exec("SetLevelTransportCount()"));
  EXPECT_EQ(data.transportCount, 0);
}

TEST_F(LevelScriptFunctions, CheckVisibleAsksTheLevelsViewCamera) {
  CPGameObject box("box");
  box.AddCollisionBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
  // visible() moves the unit box and updates its transform so its bounds follow. It then loads a
  // fresh script, sets the box handle and runs it. CheckVisible(nil) is checked alongside each
  // time, and it always gives false.
  const auto visible = [&](const PVector3& at) {
    box.SetPosition(at);
    box.UpdateTransform();
    Load("r = tostring(CheckVisible(box)) .. ' ' .. tostring(CheckVisible(nil))");
    SetGlobalHandle(*m_script, "box", &box);
    Run();
    return Get("r");
  };
  // With no level there is no view camera, so the box reports false even where it would be ahead
  // of one.
  EXPECT_EQ(visible(PVector3(30, 0, 10)), "false false") << "no level";
  ASSERT_TRUE(Exec("InitLevel('fixture')"));
  CPCamera* camera = GetLevel()->GetCameraObject();
  camera->SetFixed(true);
  // The eye is at (0, 0, 10) looking along +x toward (50, 0, 10), with z up. A box at x = 30 lies
  // on the line of sight. A box at x = -30 lies behind the eye. The box at (30, 60) lies to the
  // side, where the test expects it outside the view.
  camera->SetFixedPose(PVector3(0, 0, 10), PVector3(50, 0, 10), PVector3(0, 0, 1));
  camera->Update();
  EXPECT_EQ(visible(PVector3(30, 0, 10)), "true false") << "ahead";
  EXPECT_EQ(visible(PVector3(-30, 0, 10)), "false false") << "behind";
  EXPECT_EQ(visible(PVector3(30, 60, 10)), "false false") << "beside the view";
}
