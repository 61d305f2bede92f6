#include <gtest/gtest.h>

#include <cmath>

#include "LevelFixture.h"

using namespace levelfixture;

namespace {

class ChaseCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_FrameTime = 0;
    g_MainCamera = nullptr;
  }
  void TearDown() override {
    g_FrameTime = 0;
    g_Settings = CPSettings();
  }
};

void ExpectNear(const PVector3& a, const PVector3& b, const char* what, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

}  // namespace

TEST_F(ChaseCameraTest, StartsWithDefinedValuesAndBecomesTheMainCamera) {
  {
    CPCamera camera;
    EXPECT_EQ(g_MainCamera, camera.GetViewCamera().Get());
    EXPECT_FLOAT_EQ(camera.GetDistance(), 0);
    EXPECT_FLOAT_EQ(camera.GetYaw(), -1.5707964f);
    EXPECT_FLOAT_EQ(camera.GetRoll(), 0);
    EXPECT_FLOAT_EQ(camera.GetFov(), 90);
    EXPECT_TRUE(camera.IsDirty());
    EXPECT_NEAR(camera.GetViewCamera()->GetFov(), kPi / 2, 1e-6f);
    EXPECT_FLOAT_EQ(camera.GetViewCamera()->GetFar(), 200);
    EXPECT_FLOAT_EQ(camera.GetFarCamera()->GetFar(), 2000);
    // The fixed pose is a valid one before anything sets it.
    camera.SetFixed(true);
    camera.Update();
    ExpectNear(camera.GetViewCamera()->GetTarget(), PVector3(1, 0, 0), "fixed target");
    ExpectNear(camera.GetViewCamera()->GetUp(), PVector3(0, 0, 1), "fixed up");
  }
  EXPECT_EQ(g_MainCamera, nullptr) << "a deleted camera leaves no main camera behind";
}

TEST_F(ChaseCameraTest, FollowsBesideTheTrackAndKeepsTheEyeWithinSevenMetres) {
  CPCamera camera;
  g_FrameTime = 1.0f / 60;
  camera.SetTilt(0);
  camera.SetFocus(PVector3(10, 0, 2));
  for (int i = 0; i < 600; ++i) {
    camera.ApproachDistance(10);
    camera.Update();
  }
  EXPECT_NEAR(camera.GetDistance(), 10, 1e-3f);
  EXPECT_NEAR(camera.GetLookAhead(), 3, 1e-2f);
  // Tilt 0: the eye on the +y side, a little behind the focus, level with it.
  const PVector3 eye = camera.GetViewCamera()->GetEye();
  ExpectNear(eye, PVector3(10 - 10 * std::cos(1.309f), 10 * std::sin(1.309f), 2), "eye");
  ExpectNear(camera.GetViewCamera()->GetTarget(), PVector3(10 + camera.GetLookAhead(), 0, 2),
             "target");
  ExpectNear(camera.GetFarCamera()->GetEye(), eye, "both cameras share the eye");

  // However far and steep, the eye stays within 7 of the focus in height.
  for (float tilt : {0.5f, 1.2f, 1.5707964f, -1.5707964f}) {
    camera.SetTilt(tilt);
    for (int i = 0; i < 200; ++i) {
      camera.ApproachDistance(100);
      camera.Update();
    }
    EXPECT_LE(std::fabs(camera.GetViewCamera()->GetEye().z - 2), 7.0001f) << tilt;
  }
}

TEST_F(ChaseCameraTest, TheYawSpringTurnsTheShortWayWithinTheFrameLimit) {
  g_Settings.cam_speed = 2;
  CPCamera camera;
  camera.SetYaw(6.2f);
  camera.SetYawTarget(0.1f);
  g_FrameTime = 0.5f;  // counted as 0.1
  camera.Update();
  const float error = 0.1f - 6.2f + 6.2831855f;
  EXPECT_FLOAT_EQ(camera.GetYaw(), 6.2f) << "the old velocity was 0";
  EXPECT_NEAR(camera.GetYawVelocity(), 25 * 2 * error * 0.1f, 1e-4f);
  camera.Update();
  EXPECT_GT(camera.GetYaw(), 6.2f) << "turning up through 2 pi";

  // Without stiffness the yaw only coasts while its velocity decays.
  g_Settings.cam_speed = 0;
  const float velocity = camera.GetYawVelocity();
  camera.Update();
  EXPECT_NEAR(camera.GetYawVelocity(), velocity - 15.7f * velocity * 0.1f, 1e-4f);
}

TEST_F(ChaseCameraTest, FixedModeUsesTheGivenPoseOnBothCameras) {
  CPCamera camera;
  camera.SetFixedPose(PVector3(1, 2, 3), PVector3(4, 2, 3), PVector3(0, 0, 1));
  camera.SetFixed(true);
  g_FrameTime = 0.1f;
  camera.Update();
  for (CPPerspectiveCamera* view : {camera.GetViewCamera().Get(), camera.GetFarCamera()}) {
    ExpectNear(view->GetEye(), PVector3(1, 2, 3), "eye");
    ExpectNear(view->GetTarget(), PVector3(4, 2, 3), "target");
  }
}

namespace {

class LevelCameraTest : public LevelTestBase {};

}  // namespace

TEST_F(LevelCameraTest, TheLevelDrivesFollowOrbitAndFixedModes) {
  WriteLevel("fixture", EveryKind());
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("fixture"));
  level->Start();
  CPCamera* camera = level->GetCameraObject();
  CPGameObject* player = level->GetPlayerObject();
  // The record's quarter turn about z takes the car's (0, -1, 0) to +x:
  // heading 0.
  g_FrameTime = 1.0f / 30;
  for (int i = 0; i < 90; ++i) {
    m_clock.AdvanceMilliseconds(33);
    level->Update();
  }
  // Follow: the focus above the car by the camera height, tilt = angle.
  ExpectNear(camera->GetFocus(), player->GetPosition() + PVector3(0, 0, 3), "follow focus");
  EXPECT_NEAR(camera->GetTilt(), 10 * kPi / 180, 1e-5f);
  EXPECT_NEAR(std::remainder(camera->GetYawTarget(), 2 * kPi), 0, 1e-3f);

  // Orbit: the yaw runs with the level clock; the focus sits lower.
  level->SetCameraBehaviour(1);
  level->SetOrbitSign(-1);
  level->SetLevelClock(10);
  g_FrameTime = 0;
  level->Update();
  EXPECT_NEAR(camera->GetYaw(), -1 * 10 * 0.3f, 1e-4f);
  ExpectNear(camera->GetFocus(), player->GetPosition() + PVector3(0, 0, 2), "orbit focus");

  // Fixed (mode 2): the eye at camera3's distance along the car's back and
  // its height along the car's up.
  level->SetCameraBehaviour(0);
  level->SetCameraMode(2);
  EXPECT_TRUE(camera->IsFixed());
  EXPECT_FLOAT_EQ(level->GetCurrentDistance(), 8) << "mode 2 keeps mode 0's distance";
  level->Update();
  const PVector3 back(1, 0, 0);
  const PVector3 eye = player->GetPosition() + PVector3(0, 0, 1) * 1.0f + back * -2.0f;
  ExpectNear(camera->GetViewCamera()->GetEye(), eye, "fixed eye");
  ExpectNear(camera->GetViewCamera()->GetTarget(), eye + back, "fixed target");
  level->SetCameraMode(1);
  EXPECT_FALSE(camera->IsFixed());
  EXPECT_FLOAT_EQ(level->GetCurrentDistance(), 5);
}
