#include "weapons/PRocketShot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/PScriptManager.h"
#include "particles/PParticlesManager.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"

namespace {

constexpr float kMaxSpeed = 100000;
constexpr float kMaxDamage = 1e6f;
constexpr float kMaxTrailSize = 1000;
constexpr float kMaxTrailLifetime = 1000;
// A shorter interval would let one long frame emit an endless trail.
constexpr float kShortestTrailInterval = 0.001f;
constexpr float kMaxTrailInterval = 1000;
constexpr float kMaxExtraRayLength = 1000;

}  // namespace

bool CPRocketShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(11);
  const std::string model = params.Text(0, "model");
  m_playerShot = params.Text(1, "side") != "enemy";
  m_speed = params.Float(2, "speed", 0, kMaxSpeed);
  m_damageParameter = m_damage = params.Float(3, "damage", 0, kMaxDamage);
  m_impactName = params.Text(4, "impact shot");
  m_trailType = params.Text(5, "trail particle type");
  m_trailSize = params.Float(6, "trail particle size", 0, kMaxTrailSize);
  m_trailLifetime = params.Float(7, "trail particle lifetime", 0, kMaxTrailLifetime);
  m_trailInterval = params.Float(8, "trail interval", kShortestTrailInterval, kMaxTrailInterval);
  m_extraRayLength = params.Float(9, "extra ray length", 0, kMaxExtraRayLength);
  if (!params.IsGood()) {
    return false;
  }
  CopyModelFile(model);
  return CPShot::SetParams(params);
}

void CPRocketShot::CopyParametersTo(CPRocketShot& clone) const {
  CopySoundTo(clone);
  clone.CopyFrom(*this);
  clone.m_speed = m_speed;
  clone.m_damage = m_damage;
  clone.m_damageParameter = m_damageParameter;
  clone.m_impactName = m_impactName;
  clone.m_playerShot = m_playerShot;
  clone.m_trailType = m_trailType;
  clone.m_trailSize = m_trailSize;
  clone.m_trailLifetime = m_trailLifetime;
  clone.m_extraRayLength = m_extraRayLength;
  clone.m_trailInterval = m_trailInterval;
}

CPSmartPtr<CPShot> CPRocketShot::Clone() {
  auto* clone = new CPRocketShot(GetPrototypeName());
  CopyParametersTo(*clone);
  return clone;
}

void CPRocketShot::ResetFlight(float value) {
  m_travelled = 0;
  m_flightTime = 0;
  m_trailTime = 0;
  m_damage = value >= 0 ? value : m_damageParameter;
}

void CPRocketShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  ResetFlight(value);
  m_horizontalSpeed = std::cos(direction.z) * m_speed;
  m_verticalSpeed = std::sin(direction.z) * m_speed;
  // The arc rises from the launch height; it ends on the ground, or at once
  // below a launch point under it.
  m_floor = std::min(0.0f, position.z);
  const PVector3 heading = Vec3Normalize(PVector3(direction.x, direction.y, 0));
  CPShot::Launch(position, heading, value, std::move(owner), extra);
}

PVector3 CPRocketShot::ArcPoint(float time) const {
  const PVector3 across = m_launchPosition + m_launchDirection * (time * m_horizontalSpeed);
  return PVector3(across.x, across.y,
                  m_launchPosition.z + time * m_verticalSpeed - kHalfGravity * time * time);
}

EShotRayTargets CPRocketShot::RayTargets() const {
  return m_playerShot ? EShotRayTargets::kScenery : EShotRayTargets::kSceneryAndPlayer;
}

void CPRocketShot::ReportHit(const CPRay& ray) const {
  CPGameObject* owner = ray.scriptOwner;
  if (!owner || !owner->GetScript()) {
    return;
  }
  char damage[32];
  std::snprintf(damage, sizeof(damage), "%.2f", m_damage);
  const std::string params = HandleToString(GetObjectHandle(owner)) + "," +
                             HandleToString(GetObjectHandle(ray.hitObject)) + "," + damage;
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToObject(owner->GetScript(), "shot", params);
  }
}

void CPRocketShot::LaunchImpact(const PVector3& position, const PVector3& direction) const {
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->CreateShot(m_impactName, position, direction, m_value, {}, 0);
  }
}

void CPRocketShot::EmitTrail(const PVector3& position) const {
  CPParticlesManager* particles = GetParticlesManager();
  if (!particles) {
    return;
  }
  CPParticleEmitInfo info;
  info.typeName = m_trailType;
  info.position = position;
  info.startSize = m_trailSize;
  info.lifetime = m_trailLifetime;
  info.fade = true;
  particles->AddParticle(info);
}

bool CPRocketShot::Update() {
  const PVector3 from = ArcPoint(m_flightTime);
  m_flightTime += kTimeScale * g_FrameTime;
  PVector3 to = ArcPoint(m_flightTime);
  to.z = std::max(to.z, m_floor);

  CPRay ray;
  ray.origin = from;
  ray.direction = Vec3Normalize(to - from);
  ray.length = Vec3Length(to - from) + m_extraRayLength;
  IPShotLevel* level = GetShotLevel();
  if (level && level->TestShotRay(ray, RayTargets())) {
    ReportHit(ray);
    // The random gibs mode is a setting of an animated enemy's controller:
    // an object without one has nothing to set.
    LaunchImpact(ray.origin + ray.direction * ray.length, m_launchDirection);
    return false;
  }

  if (Vec3LengthSq(ray.direction) > 0) {
    SetOrientation(ShotOrientation(ray.direction));
  }
  while (m_trailInterval <= m_flightTime - m_trailTime) {
    EmitTrail(ArcPoint(m_trailTime));
    m_trailTime += m_trailInterval;
  }
  SetPosition(to);
  UpdateTransform();
  if (to.z <= m_floor) {
    LaunchImpact(to, m_launchDirection);
    return false;
  }
  return true;
}
