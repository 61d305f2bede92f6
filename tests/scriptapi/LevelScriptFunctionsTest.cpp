// The script functions that make, start, stop and delete the level and
// switch its chase camera.
#include <gtest/gtest.h>

#include "ScriptApiFixture.h"
#include "vehicles/LevelFixture.h"

namespace {

class LevelScriptFunctions : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    levelfixture::WriteModels();
    levelfixture::WriteLevel("fixture", levelfixture::EveryKind());
  }
  void TearDown() override {
    CPLevel::Destroy();
    FlushDeferredDeletes();
    ScriptApiTest::TearDown();
  }
};

}  // namespace

TEST_F(LevelScriptFunctions, WithoutALevelNothingHappens) {
  ASSERT_TRUE(
      Exec("StartLevel()\nStopLevel()\nDeleteLevel()\nSetCameraPlayer(true)\n"
           "SetFOV(60)\nmode = ChangeGameCamera()"));
  EXPECT_EQ(Get("mode"), "-1");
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
  EXPECT_NE(GetLevel(), nullptr);
  EXPECT_TRUE(GetLevel()->IsLoaded());
  ASSERT_TRUE(Exec("DeleteLevel()"));
  EXPECT_EQ(GetLevel(), nullptr);

  // A level whose file is missing stays empty and does not start.
  ASSERT_TRUE(Exec("InitLevel('missing')\nStartLevel()\nmode = ChangeGameCamera()"));
  ASSERT_NE(GetLevel(), nullptr);
  EXPECT_FALSE(GetLevel()->IsLoaded());
  EXPECT_TRUE(GetLevel()->IsStopped());
  EXPECT_EQ(Get("mode"), "1");
}

TEST_F(LevelScriptFunctions, CameraModesAndFieldOfView) {
  ASSERT_TRUE(
      Exec("InitLevel('fixture')\na = ChangeGameCamera()\nb = ChangeGameCamera()\n"
           "c = ChangeGameCamera()"));
  EXPECT_EQ(Get("a"), "1");
  EXPECT_EQ(Get("b"), "2");
  EXPECT_EQ(Get("c"), "0");
  CPLevel* level = GetLevel();
  ASSERT_TRUE(Exec("SetCameraPlayer(true)"));
  EXPECT_EQ(level->GetCameraMode(), 1);
  level->SetCameraMode(2);
  ASSERT_TRUE(level->GetCameraObject()->IsFixed());
  ASSERT_TRUE(Exec("SetCameraPlayer(false)"));
  EXPECT_EQ(level->GetCameraMode(), 0);
  EXPECT_FALSE(level->GetCameraObject()->IsFixed());

  ASSERT_TRUE(Exec("SetFOV(90)"));
  CPCamera* camera = level->GetCameraObject();
  EXPECT_NEAR(camera->GetViewCamera()->GetFov(), 1.5707963f, 1e-6f);
  EXPECT_NEAR(camera->GetFarCamera()->GetFov(), 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(camera->GetFov(), 90);
  // Only the two perspective cameras take a new angle.
  ASSERT_TRUE(Exec("SetFOV(60)"));
  EXPECT_NEAR(camera->GetViewCamera()->GetFov(), 1.0471975f, 1e-6f);
  EXPECT_NEAR(camera->GetFarCamera()->GetFov(), 1.0471975f, 1e-6f);
  EXPECT_FLOAT_EQ(camera->GetFov(), 90);
}
