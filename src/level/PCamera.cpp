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
  m_distance += (target - m_distance) * g_FrameTime * 3;
  m_dirty = true;
}

void CPCamera::Update() {
  if (m_fixed) {
    if (m_dirty) {
      for (CPPerspectiveCamera* camera : {m_viewCamera.get(), m_farCamera.get()}) {
        camera->SetEye(m_fixedEye);
        camera->SetTarget(m_fixedTarget);
        camera->SetUp(m_fixedUp);
        camera->SetViewChanged();
        camera->Update();
      }
    }
    return;
  }
  if (!m_dirty && m_yaw == m_yawTarget) {
    return;
  }
  const float dt = std::min(g_FrameTime, kMaxFrame);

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

  const PVector3 target(m_focus.x + m_lookAhead, m_focus.y, m_focus.z - m_heightLag);
  const PMatrix m = MatrixRotationY(m_tilt - kPi / 2) * MatrixRotationZ(kSideAngle);
  PVector3 offset = Vec3TransformNormal(PVector3(0, 0, 1), m) * m_distance;
  offset.z = std::clamp(offset.z, -kMaxEyeHeight, kMaxEyeHeight);
  const PVector3 up = Vec3TransformNormal(PVector3(1, 0, 0), m);
  for (CPPerspectiveCamera* camera : {m_viewCamera.get(), m_farCamera.get()}) {
    camera->SetTarget(target);
    camera->SetEye(m_focus + offset);
    camera->SetUp(up);
    camera->Update();
  }
}
