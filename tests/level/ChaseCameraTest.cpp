#include <gtest/gtest.h>

#include <cmath>

#include "LevelFixture.h"
#include "vehicles/RoadMesh.h"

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

TEST_F(ChaseCameraTest, ALongFrameMovesTheDistanceAsATenthOfASecond) {
  // From 0 towards 7 in one frame: 7 x 3 x the frame time, that frame time
  // at most 0.1 s, so that a stall never throws the camera past its target
  // (a frame of 5 s once put it at 105 m).
  struct Case {
    float frameTime;
    float distance;
  };
  const Case cases[] = {{1.0f / 60, 0.35f}, {0.1f, 2.1f}, {0.5f, 2.1f}, {1, 2.1f},
                        {5, 2.1f},          {0, 0},       {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameTime);
    CPCamera camera;
    g_FrameTime = c.frameTime;
    camera.ApproachDistance(7);
    EXPECT_NEAR(camera.GetDistance(), c.distance, 1e-4f);
    // However long the frames, the distance closes on its target and stays.
    for (int i = 0; i < 600; ++i) {
      camera.ApproachDistance(7);
      camera.Update();
      ASSERT_LE(camera.GetDistance(), 7.0001f);
    }
    if (c.frameTime > 0) {
      EXPECT_NEAR(camera.GetDistance(), 7, 0.01f);
    }
  }
}

namespace {

// How the world's up lies on the picture: the angle (radians) between the
// screen's up and the world's z as the camera's view shows it, positive
// clockwise; the world's z points down on a picture turned upside down.
float PictureRoll(const CPPerspectiveCamera& view) {
  const PVector3 up = Vec3TransformNormal(PVector3(0, 0, 1), view.GetView());
  return std::atan2(up.x, up.y);
}

}  // namespace

TEST_F(ChaseCameraTest, ThePictureKeepsTheWorldsUp) {
  // The chase camera: a tilt beyond a quarter turn (speed over a small angle
  // divisor: 3 m/s over 1 in the second camera mode) once swung the eye over
  // the car and turned the picture over. At the demo car's tilt the picture
  // stands straight; however steep, it never turns a quarter.
  struct Tilt {
    float tilt;
    float maxRoll;
  };
  const Tilt tilts[] = {{0.26f, 0.1f},   {1.0f, 0.35f},    {1.5707964f, 1.0001f}, {2.0f, 1.0001f},
                        {3.0f, 1.0001f}, {10.0f, 1.0001f}, {-3.0f, 1.0001f}};
  for (const Tilt& t : tilts) {
    SCOPED_TRACE(t.tilt);
    CPCamera camera;
    g_FrameTime = 1.0f / 60;
    camera.SetTilt(t.tilt);
    camera.SetFocus(PVector3(10, 0, 2));
    for (int i = 0; i < 120; ++i) {
      camera.ApproachDistance(7);
      camera.Update();
    }
    const float roll = PictureRoll(*camera.GetViewCamera());
    EXPECT_LE(std::fabs(roll), t.maxRoll);
    EXPECT_NEAR(PictureRoll(*camera.GetFarCamera()), roll, 1e-4f);
  }

  // The fixed camera hangs on the car and takes the car's up: a roll r of
  // the car about the viewing direction shows as sin(r), so that a little
  // roll stays and a car on its side or roof never turns the picture over.
  struct Case {
    float carRoll;
    float pictureRoll;
  };
  const Case cases[] = {{0, 0},
                        {0.3f, std::sin(0.3f)},
                        {-0.5f, std::sin(-0.5f)},
                        {1.5707964f, 1},
                        {2.5f, std::sin(2.5f)},
                        {3.1415927f, 0},
                        {-2.8f, std::sin(-2.8f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carRoll);
    CPCamera camera;
    // Looking along +x; the car's up rolled about x.
    const PVector3 up(0, -std::sin(c.carRoll), std::cos(c.carRoll));
    camera.SetFixedPose(PVector3(0, 0, 3), PVector3(1, 0, 3), up);
    camera.SetFixed(true);
    camera.Update();
    EXPECT_NEAR(std::fabs(PictureRoll(*camera.GetViewCamera())), std::fabs(c.pictureRoll), 1e-3f);
    EXPECT_LE(std::fabs(PictureRoll(*camera.GetViewCamera())), 1.0001f);
  }
  // Looking straight down along the car's up, the picture keeps that up.
  CPCamera camera;
  camera.SetFixedPose(PVector3(0, 0, 30), PVector3(0, 0, 0), PVector3(1, 0, 0));
  camera.SetFixed(true);
  camera.Update();
  ExpectNear(camera.GetViewCamera()->GetUp(), PVector3(1, 0, 0), "up looking down");
}

namespace {

// The chase camera over a terrain in the physics world: flat at 0 for
// x < 0, a wall rising to 30 between x = 0 and x = 5 and a plateau beyond.
class CameraOverTerrainTest : public ChaseCameraTest {
 protected:
  void SetUp() override {
    ChaseCameraTest::SetUp();
    m_road = MakeRoad(-100, -50, 21, 20, 5, [](float x, float) { return x > 0 ? 30.0f : 0.0f; });
    ASSERT_TRUE(m_physics.BuildTerrainGrid(m_road.get()));
  }

  void ExpectAboveTerrain(const CPCamera& camera, const char* what) {
    for (CPPerspectiveCamera* view : {camera.GetViewCamera().Get(), camera.GetFarCamera()}) {
      const PVector3 eye = view->GetEye();
      float ground = 0;
      ASSERT_TRUE(m_physics.FindTerrainHeight(eye.x, eye.y, &ground)) << what;
      EXPECT_GE(eye.z, ground + 1.5f - 1e-3f) << what;
    }
  }

  CPPhysics m_physics;
  std::unique_ptr<CPGameObject> m_road;
};

}  // namespace

TEST_F(CameraOverTerrainTest, TheEyeStaysAboveTheTerrainUnderIt) {
  struct Case {
    const char* name;
    PVector3 focus;
  };
  // The eye sits behind the focus (-x) and beside it (+y).
  const Case cases[] = {
      {"the car fallen below the world", PVector3(-20, 0, -60)},
      {"the car at the foot of the wall, the eye inside it", PVector3(2, 0, 2)},
      {"the car on open ground", PVector3(-40, 0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPCamera camera;
    g_FrameTime = 1.0f / 60;
    camera.SetTilt(0.2f);
    camera.SetFocus(c.focus);
    for (int i = 0; i < 60; ++i) {
      camera.ApproachDistance(12);
      camera.Update();
      ExpectAboveTerrain(camera, c.name);
    }
  }
  // Open ground leaves the eye where the chase puts it.
  CPCamera camera;
  camera.SetTilt(0);
  camera.SetFocus(PVector3(-40, 0, 2));
  g_FrameTime = 1.0f / 60;
  for (int i = 0; i < 600; ++i) {
    camera.ApproachDistance(10);
    camera.Update();
  }
  EXPECT_NEAR(camera.GetViewCamera()->GetEye().z, 2, 1e-3f);

  // The fixed camera of a car lying on its roof would look from under the
  // ground.
  camera.SetFixedPose(PVector3(-30, 0, -2), PVector3(-29, 0, -2), PVector3(0, 0, -1));
  camera.SetFixed(true);
  camera.Update();
  ExpectAboveTerrain(camera, "fixed");
  ExpectNear(camera.GetViewCamera()->GetEye(), PVector3(-30, 0, 1.5f), "fixed eye raised");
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
  // A new car is seen from its chase distance from the first frame on, not
  // from inside it while the distance opens out.
  EXPECT_FLOAT_EQ(camera->GetDistance(), level->GetCurrentDistance());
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

// Behind the menus the start shot circles the car: as the orbit's yaw runs
// half a turn the eye goes round to the other side of the car, level with
// it as before, and the car keeps its place in the picture at every angle;
// the race's follow mode puts the eye back beside the track.
TEST_F(LevelCameraTest, TheStartShotCirclesTheCarAndTheChaseKeepsBesideIt) {
  WriteLevel("fixture", EveryKind());
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("fixture"));
  level->Start();
  CPCamera* camera = level->GetCameraObject();
  const PVector3 car = level->GetPlayerObject()->GetPosition();
  level->SetCameraBehaviour(1);
  level->SetOrbitSign(1);
  g_FrameTime = 1.0f / 30;
  // Once the springs have settled: the eye's place about the car, and the
  // angle, seen from above, between the view's direction and the car.
  struct Pose {
    PVector3 eye;
    float bearing = 0;
  };
  const auto poseAt = [&](float clock) {
    for (int i = 0; i < 300; ++i) {
      level->SetLevelClock(clock);
      level->Update();
    }
    const CPPerspectiveCamera& view = *camera->GetViewCamera();
    const PVector3 look = view.GetTarget() - view.GetEye();
    const PVector3 toCar = car - view.GetEye();
    return Pose{view.GetEye() - car, std::atan2(look.x * toCar.y - look.y * toCar.x,
                                                look.x * toCar.x + look.y * toCar.y)};
  };
  const Pose start = poseAt(0);
  EXPECT_GT(std::hypot(start.eye.x, start.eye.y), 1.0f) << "the eye stands off the car";
  for (const float turn : {0.25f, 0.5f, 0.75f}) {
    const Pose turned = poseAt(turn * 2 * kPi / 0.3f);
    EXPECT_NEAR(turned.bearing, start.bearing, 1e-3f) << turn;
    EXPECT_NEAR(turned.eye.z, start.eye.z, 0.05f) << turn;
    if (turn == 0.5f) {
      EXPECT_NEAR(turned.eye.x, -start.eye.x, 0.05f);
      EXPECT_NEAR(turned.eye.y, -start.eye.y, 0.05f);
    }
  }

  level->SetCameraBehaviour(0);
  const Pose chase = poseAt(kPi / 0.3f);
  EXPECT_FALSE(camera->GetOrbitAngle());
  EXPECT_GT(chase.eye.y, 1.0f) << "beside the track on the +y side";
}

TEST_F(LevelCameraTest, TheLevelGivesThePhysicsWorldItsPlayerCar) {
  // The ground the chase camera's height lag measures from is the one under
  // the player's car, which the physics world knows only when told.
  WriteLevel("fixture", EveryKind());
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("fixture"));
  ASSERT_NE(level->GetPlayerObject(), nullptr);
  EXPECT_EQ(m_physics.GetPlayerCar(), level->GetPlayerObject());
  CPLevel::Destroy();
  EXPECT_EQ(m_physics.GetPlayerCar(), nullptr) << "the level's car went with it";
  FlushDeferredDeletes();
}
