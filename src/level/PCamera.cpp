#include "level/PCamera.h"

#include <algorithm>
#include <cmath>

#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "level/PLevel.h"
#include "vehicles/PPhysics.h"
#include "world/PGameObject.h"
#include "world/PLevelBranch.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kFarPlane = 2000;
// The eye sits beside the track, turned this far about z.
constexpr float kSideAngle = -1.309f;
constexpr float kMaxEyeHeight = 7;
constexpr float kMaxFrame = 0.1f;
// Below a quarter turn: a tilt beyond it would carry the eye over the top of
// the focus and turn the picture upside down.
constexpr float kMaxTilt = 1.4f;
// How far the eye keeps above the terrain under it: the corners of the near
// plane (1 m ahead, 90 degrees) stay out of the ground on level terrain.
constexpr float kGroundClearance = 1.5f;
// A full jolt moves the eye up to this far, through about five bobs.
constexpr float kJoltHeight = 0.6f;
constexpr float kJoltWaves = 30;

// The frame time the camera integrates with: a long frame (a stall, a level
// load) counts as 0.1 s, so that no spring overshoots.
float FrameStep() {
  return std::clamp(g_FrameTime, 0.0f, kMaxFrame);
}

// The up vector that keeps the world's up on the picture: the roll r of
// `up` about the viewing direction, measured from the world's up, becomes
// sin(r). A small roll stays almost as it is (the chase camera's own, the
// car's on a slope), no roll reaches a quarter turn, and a car on its roof
// gives an upright picture.
PVector3 KeepWorldUp(const PVector3& up, const PVector3& eye, const PVector3& target) {
  const PVector3 worldUp(0, 0, 1);
  const PVector3 view = target - eye;
  if (Vec3LengthSq(view) < 1e-12f) {
    return worldUp;
  }
  const PVector3 d = Vec3Normalize(view);
  const PVector3 level = worldUp - d * Vec3Dot(worldUp, d);
  if (Vec3LengthSq(level) < 1e-6f) {
    // Looking straight up or down: the world's up gives no direction.
    return Vec3LengthSq(Vec3Cross(up, d)) > 1e-6f ? up : PVector3(1, 0, 0);
  }
  const PVector3 w = Vec3Normalize(level);
  const PVector3 given = up - d * Vec3Dot(up, d);
  if (Vec3LengthSq(given) < 1e-12f) {
    return w;
  }
  const PVector3 u = Vec3Normalize(given);
  const PVector3 side = Vec3Cross(d, w);
  const float roll = std::sin(std::atan2(Vec3Dot(u, side), Vec3Dot(u, w)));
  return w * std::cos(roll) + side * std::sin(roll);
}

// The eye raised to keep clear of the physics world's terrain under it.
PVector3 AboveTerrain(PVector3 eye) {
  float ground = 0;
  if (CPPhysics* physics = GetPhysics();
      physics && physics->FindTerrainHeight(eye.x, eye.y, &ground)) {
    eye.z = std::max(eye.z, ground + kGroundClearance);
  }
  return eye;
}

std::unique_ptr<CPPerspectiveCamera> MakeCamera(float fovDegrees, float farPlane) {
  auto camera = std::make_unique<CPPerspectiveCamera>();
  camera->SetFov(fovDegrees * kPi / 180);
  camera->SetNear(1);
  camera->SetFar(farPlane);
  camera->SetUp(PVector3(0, 0, 1));
  return camera;
}

}  // namespace

CPCamera::CPCamera()
    : m_viewCamera(MakeCamera(90, float(g_Settings.distance))),
      m_farCamera(MakeCamera(90, kFarPlane)) {
  g_MainCamera = m_viewCamera.get();
}

CPCamera::~CPCamera() {
  if (g_MainCamera == m_viewCamera.get()) {
    g_MainCamera = nullptr;
  }
}

void CPCamera::BindViewCamera(int32_t layer) {
  if (CPRender* render = GetRender()) {
    render->SetLayerCamera(layer, m_viewCamera.get());
  }
}

void CPCamera::BindFarCamera(int32_t layer) {
  if (CPRender* render = GetRender()) {
    render->SetLayerCamera(layer, m_farCamera.get());
  }
}

void CPCamera::SetFieldOfView(float degrees) {
  for (CPPerspectiveCamera* camera : {m_viewCamera.get(), m_farCamera.get()}) {
    camera->SetFov(degrees * 0.017453292f);
    camera->SetViewChanged();
  }
  m_dirty = true;
}

void CPCamera::ApproachDistance(float target) {
  m_distance += (target - m_distance) * FrameStep() * 3;
  m_dirty = true;
}

void CPCamera::Update() {
  if (m_fixed) {
    if (m_dirty) {
      Place(m_fixedEye, m_fixedTarget, m_fixedUp);
    }
    return;
  }
  if (!m_dirty && m_yaw == m_yawTarget) {
    return;
  }
  const float dt = FrameStep();

  // The yaw spring turns the shorter way round.
  float error = m_yawTarget - m_yaw;
  for (float candidate : {m_yawTarget - m_yaw - kTwoPi, m_yawTarget - m_yaw + kTwoPi}) {
    if (std::fabs(candidate) < std::fabs(error)) {
      error = candidate;
    }
  }
  m_yaw += m_yawVelocity * dt;
  m_yawVelocity += (25 * float(g_Settings.cam_speed) * error - 15.7f * m_yawVelocity) * dt;

  float height = 0;
  if (CPLevel* level = GetLevel()) {
    if (CPGameObject* player = level->GetPlayerObject()) {
      const float ground = GetPhysics() ? GetPhysics()->GetGroundHeight() : 0;
      height = (player->GetPosition().z - ground) * 0.5f;
    }
  }
  m_heightLag += (height - m_heightLag) * dt * 5;
  m_heightLag = std::clamp(m_heightLag, -kMaxEyeHeight, kMaxEyeHeight);
  m_lookAhead += (0.3f * m_distance - m_lookAhead) * dt;

  const float tilt = std::clamp(m_tilt, -kMaxTilt, kMaxTilt);
  // Circling turns the whole pose, the look-ahead with the eye, about the
  // focus: the car keeps its place in the picture.
  const PMatrix orbit = MatrixRotationZ(m_orbitAngle.value_or(0.0f));
  const PMatrix m = MatrixRotationY(tilt - kPi / 2) * MatrixRotationZ(kSideAngle) * orbit;
  PVector3 offset = Vec3TransformNormal(PVector3(0, 0, 1), m) * m_distance;
  offset.z = std::clamp(offset.z, -kMaxEyeHeight, kMaxEyeHeight);
  if (m_jolt > 0) {
    offset.z += kJoltHeight * m_jolt * std::sin(m_jolt * kJoltWaves);
    m_jolt = std::max(m_jolt - dt * kJoltDecay, 0.0f);
  }
  const PVector3 ahead = Vec3TransformNormal(PVector3(m_lookAhead, 0, 0), orbit);
  const PVector3 target(m_focus.x + ahead.x, m_focus.y + ahead.y, m_focus.z - m_heightLag);
  Place(m_focus + offset, target, Vec3TransformNormal(PVector3(1, 0, 0), m));
}

void CPCamera::Place(const PVector3& eye, const PVector3& target, const PVector3& up) {
  const PVector3 placed = AboveTerrain(eye);
  const PVector3 upright = KeepWorldUp(up, placed, target);
  for (CPPerspectiveCamera* camera : {m_viewCamera.get(), m_farCamera.get()}) {
    camera->SetEye(placed);
    camera->SetTarget(target);
    camera->SetUp(upright);
    camera->SetViewChanged();
    camera->Update();
  }
}
