#include <gtest/gtest.h>

#include "Render/PBaseCamera.h"
#include "engine/PConfig.h"

namespace {

// A camera at the origin looking along +y with z up, 90 degrees, near 1, far
// 100, on a square screen.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_Settings;
    g_Settings.screenWidth = 400;
    g_Settings.screenHeight = 400;
    m_camera.SetEye(PVector3(0, 0, 0));
    m_camera.SetTarget(PVector3(0, 10, 0));
    m_camera.SetUp(PVector3(0, 0, 1));
    m_camera.SetFov(kPi / 2);
    m_camera.SetNear(1);
    m_camera.SetFar(100);
    m_camera.Update();
  }
  void TearDown() override { g_Settings = m_saved; }

  bool PointBoxVisible(const PVector3& p, float h = 0.1f) const {
    return m_camera.IsBoxVisible(p - PVector3(h, h, h), p + PVector3(h, h, h));
  }

  CPSettings m_saved;
  CPPerspectiveCamera m_camera;
};

}  // namespace

TEST(Camera, MakePlaneFollowsTheCrossProduct) {
  const PPlane p = MakePlane(PVector3(0, 0, 1), PVector3(1, 0, 1), PVector3(0, 1, 1));
  EXPECT_EQ(p, PPlane(0, 0, 1, -1));
}

TEST_F(CameraTest, UpdateClearsTheFlagsAndBuildsTheMatrices) {
  EXPECT_FALSE(m_camera.IsViewChanged());
  EXPECT_FALSE(m_camera.IsProjectionChanged());
  EXPECT_EQ(m_camera.GetView(),
            MatrixLookAtLH(PVector3(0, 0, 0), PVector3(0, 10, 0), PVector3(0, 0, 1)));
  EXPECT_EQ(m_camera.GetProjection(), MatrixPerspectiveFovLH(kPi / 2, 1, 1, 100));
  EXPECT_EQ(m_camera.GetProjection1000(), MatrixPerspectiveFovLH(kPi / 2, 1, 1, 1000));
  EXPECT_EQ(m_camera.GetViewProjection(), m_camera.GetView() * m_camera.GetProjection());
  // The inverse view puts the camera back at its eye.
  const PMatrix identity = m_camera.GetView() * m_camera.GetViewInverse();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(identity(r, c), r == c ? 1 : 0, 1e-5f);
    }
  }
}

TEST_F(CameraTest, ViewVolumeTest) {
  struct Case {
    const char* name;
    PVector3 point;
    bool visible;
  };
  const Case cases[] = {
      {"ahead", {0, 50, 0}, true},
      {"behind", {0, -5, 0}, false},
      {"before the near plane", {0, 0.5f, 0}, false},
      {"beyond the far plane", {0, 101, 0}, false},
      {"off to the left", {-30, 20, 0}, false},
      {"off to the right", {30, 20, 0}, false},
      {"below", {0, 20, -30}, false},
      {"above", {0, 20, 30}, false},
      {"just inside the right side", {19, 20, 0}, true},
      {"just inside the top", {0, 20, 19}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointBoxVisible(c.point), c.visible) << c.name;
  }
  // A box straddling a side plane, and one enclosing the whole volume, count.
  EXPECT_TRUE(m_camera.IsBoxVisible(PVector3(15, 15, -1), PVector3(40, 25, 1)));
  EXPECT_TRUE(m_camera.IsBoxVisible(PVector3(-500, -500, -500), PVector3(500, 500, 500)));
}

TEST_F(CameraTest, BoxTouchingAPlaneFromOutsideIsInvisible) {
  // The near plane is y = 1: a box whose top face lies on it has every corner
  // at 0 or below.
  EXPECT_FALSE(m_camera.IsBoxVisible(PVector3(-0.5f, 0, -0.5f), PVector3(0.5f, 1, 0.5f)));
  EXPECT_TRUE(m_camera.IsBoxVisible(PVector3(-0.5f, 0, -0.5f), PVector3(0.5f, 1.01f, 0.5f)));
}

TEST_F(CameraTest, UpdateRebuildsOnlyWhatChanged) {
  const auto planes = m_camera.GetPlanes();
  const PMatrix view = m_camera.GetView();
  // Nothing changed: no work, even after the screen size changed.
  g_Settings.screenWidth = 800;
  m_camera.Update();
  EXPECT_EQ(m_camera.GetPlanes(), planes);
  EXPECT_EQ(m_camera.GetProjection(), MatrixPerspectiveFovLH(kPi / 2, 1, 1, 100));

  // Only the field of view: new projection and planes, the same view.
  m_camera.SetFov(kPi / 4);
  EXPECT_TRUE(m_camera.IsProjectionChanged());
  EXPECT_FALSE(m_camera.IsViewChanged());
  m_camera.Update();
  EXPECT_EQ(m_camera.GetView(), view);
  EXPECT_EQ(m_camera.GetProjection(), MatrixPerspectiveFovLH(kPi / 4, 2, 1, 100));
  EXPECT_NE(m_camera.GetPlanes(), planes);
  EXPECT_FALSE(PointBoxVisible(PVector3(0, 20, 19))) << "the narrower view leaves it out";

  // Moving the eye rebuilds the view and the rotation view, which ignores the
  // position.
  m_camera.SetEye(PVector3(5, 5, 5));
  m_camera.SetTarget(PVector3(5, 15, 5));
  m_camera.Update();
  EXPECT_EQ(m_camera.GetRotationView(), view);
  EXPECT_NE(m_camera.GetView(), view);
  EXPECT_TRUE(PointBoxVisible(PVector3(5, 30, 5)));
  EXPECT_FALSE(PointBoxVisible(PVector3(0, 30, -10)));
}

TEST_F(CameraTest, DegenerateViewKeepsTheLastVolume) {
  const auto planes = m_camera.GetPlanes();
  m_camera.SetTarget(PVector3(0, 0, 10));  // straight up, along the up vector
  m_camera.Update();
  EXPECT_EQ(m_camera.GetPlanes(), planes);
  EXPECT_TRUE(PointBoxVisible(PVector3(0, 50, 0)));
}
