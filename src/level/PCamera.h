// The level's chase camera. It owns two perspective cameras that share eye,
// target and up: the view camera (far plane = the "distance" setting, drawn on
// layer 16) and the far camera (far plane 2000, layer 120). The level step
// feeds it every frame with a focus, a distance target, a tilt and a yaw
// target, or in the fixed mode (camera mode 2) with an eye, target and up;
// Update turns that into smooth eye and target positions.
//
// Units: angles in radians, distances in metres, time from g_FrameTime.
// The constructor makes the view camera the renderer's main camera; the
// destructor clears that pointer when it still names it. Main thread only.
#pragma once

#include <algorithm>

#include <memory>
#include <optional>

#include "Render/PBaseCamera.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"

#include "world/PLevelBranch.h"

class CPCamera : public CPObject {
 public:
  CPCamera();
  ~CPCamera() override;
  CPCamera(const CPCamera&) = delete;
  CPCamera& operator=(const CPCamera&) = delete;

  uint32_t GetSize() const override { return 144; }
  const char* GetClassName() const override { return "CPCamera"; }

  // One frame: the fixed pose when fixed (and dirty), else the yaw spring,
  // height lag and look-ahead, then eye, target and up of both cameras. The
  // springs advance by the frame time, at most 0.1 s. Whatever pose it is
  // given, the eye stays 1.5 m above the physics world's terrain under it
  // and the picture keeps the world's up: a roll r about the viewing
  // direction shows as sin(r), and the tilt stops short of a quarter turn.
  void Update();
  void BindViewCamera(int32_t layer);
  void BindFarCamera(int32_t layer);
  CPSmartPtr<CPPerspectiveCamera> GetViewCamera() const { return m_viewCamera.get(); }
  CPPerspectiveCamera* GetFarCamera() const { return m_farCamera.get(); }

  // distance += (target - distance) x frame time x 3, the frame time at most
  // 0.1 s as in Update.
  void ApproachDistance(float target);
  // The distance at once: a new car is seen from where the chase keeps it,
  // not from inside it while the spring opens.
  void SetDistance(float distance) {
    m_distance = distance;
    m_dirty = true;
  }
  void SetYaw(float angle) {
    m_yaw = angle;
    m_dirty = true;
  }
  void SetTilt(float angle) {
    m_tilt = angle;
    m_dirty = true;
  }
  void SetTreeRoot(CPLevelBranch* root) { m_treeRoot = root; }
  // Shakes the chase view: the eye bobs up and down, less and less, for
  // `strength` / kJoltDecay seconds (a stronger jolt wins over a weaker).
  static constexpr float kJoltDecay = 2.0f;
  void Jolt(float strength) { m_jolt = std::max(m_jolt, strength); }
  float GetJolt() const { return m_jolt; }

  // What the level step and the camera script functions write directly.
  void SetYawTarget(float angle) {
    m_yawTarget = angle;
    m_dirty = true;
  }
  void SetRoll(float roll) {
    m_roll = roll;
    m_dirty = true;
  }
  void SetFocus(const PVector3& focus) {
    m_focus = focus;
    m_dirty = true;
  }
  void SetFixed(bool fixed) {
    m_fixed = fixed;
    m_dirty = true;
  }
  void SetFixedPose(const PVector3& eye, const PVector3& target, const PVector3& up) {
    m_fixedEye = eye;
    m_fixedTarget = target;
    m_fixedUp = up;
    m_dirty = true;
  }
  void MarkDirty() { m_dirty = true; }
  // While set, the eye circles the focus: the pose (the eye beside the track
  // and the look-ahead) is turned this far (radians) about z, so the focus
  // keeps its place in the picture. Unset, the eye's direction follows the
  // tilt alone.
  void SetOrbitAngle(std::optional<float> angle) {
    m_orbitAngle = angle;
    m_dirty = true;
  }
  // Both perspective cameras take the angle (given in degrees); the chase
  // camera's own field of view stays as constructed.
  void SetFieldOfView(float degrees);

  float GetDistance() const { return m_distance; }
  float GetYaw() const { return m_yaw; }
  float GetYawTarget() const { return m_yawTarget; }
  float GetYawVelocity() const { return m_yawVelocity; }
  float GetTilt() const { return m_tilt; }
  float GetRoll() const { return m_roll; }
  float GetFov() const { return m_fov; }
  bool IsFixed() const { return m_fixed; }
  bool IsDirty() const { return m_dirty; }
  float GetHeightLag() const { return m_heightLag; }
  float GetLookAhead() const { return m_lookAhead; }
  std::optional<float> GetOrbitAngle() const { return m_orbitAngle; }
  const PVector3& GetFocus() const { return m_focus; }
  const PVector3& GetFixedTarget() const { return m_fixedTarget; }

 private:
  // Both cameras take the pose, the eye kept above the terrain and the up
  // kept upright.
  void Place(const PVector3& eye, const PVector3& target, const PVector3& up);

  float m_distance = 0;
  float m_yaw = -1.5707964f;
  float m_yawTarget = 0;
  float m_yawVelocity = 0;
  float m_tilt = 0;
  float m_roll = 0;
  bool m_dirty = true;
  float m_jolt = 0;
  // Degrees, as the view volume's angle is given; the cameras get radians.
  float m_fov = 90;
  PVector3 m_focus;
  std::unique_ptr<CPPerspectiveCamera> m_viewCamera;
  std::unique_ptr<CPPerspectiveCamera> m_farCamera;
  CPSmartPtr<CPLevelBranch> m_treeRoot;
  bool m_fixed = false;
  float m_heightLag = 0;
  float m_lookAhead = 0;
  std::optional<float> m_orbitAngle;
  // A valid pose from the start: looking along +x from the origin, z up.
  PVector3 m_fixedTarget{1, 0, 0};
  PVector3 m_fixedEye{0, 0, 0};
  PVector3 m_fixedUp{0, 0, 1};
};
