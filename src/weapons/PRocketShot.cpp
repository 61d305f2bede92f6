/*
 * Flies two rockets. CPRocketShot follows a ballistic arc from its launch point: it reads the
 * direction's z as the climb angle and x and y as the heading, and explodes on a hit or on
 * reaching its floor. CPSRocketShot flies straight, steering each frame towards a target found in
 * a wedge ahead, and bursts on a hit or once it has run its range. Both share the parameters, the
 * flight reset, the hit report to the struck object's script, the impact launch and the timed
 * smoke trail.
 */
#include "weapons/PRocketShot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Helpers.h"
#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "particles/PParticlesManager.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PPhysicData.h"

namespace {

// A faster rocket would cross the whole level in one step.
constexpr float kMaxSpeed = 100000;
// Half the homing wedge, radians.
constexpr float kHalfWedge = 0.7853982f;
// A shorter interval would let one long frame emit an endless trail.
constexpr float kShortestTrailInterval = 0.001f;

// The turns onto the wedge's edges, made once: every homing update needs them.
const PMatrix kTurnLeft = MatrixRotationZ(kHalfWedge);
const PMatrix kTurnRight = MatrixRotationZ(-kHalfWedge);

}  // namespace

bool CPRocketShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(11);
  const std::string model = params.Text(0, "model");
  m_playerShot = params.Text(1, "side") != "enemy";
  // A homing rocket going backwards (or a ray reaching back) would never
  // run its range.
  m_speed = params.Float(2, "speed", 0, kMaxSpeed);
  // The line's damage is kept apart from m_damage, so a launch with a value can override it and
  // the next launch can fall back to it.
  m_damageParameter = m_damage = params.Number(3, "damage");
  m_impactName = params.Text(4, "impact shot");
  m_trailType = params.Text(5, "trail particle type");
  m_trailSize = params.Number(6, "trail particle size");
  m_trailLifetime = params.Number(7, "trail particle lifetime");
  m_trailInterval =
      params.FloatAbove(8, "trail interval", 0, kShortestTrailInterval, kMaxDataCoordinate);
  m_extraRayLength = params.Float(9, "extra ray length", 0, kMaxDataCoordinate);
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
  // A negative value means no override. For example, a launch with -1 uses the line's damage, and
  // one with 40 uses 40.
  m_damage = value >= 0 ? value : m_damageParameter;
}

void CPRocketShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  ResetFlight(value);
  // direction.z is used as an angle in radians, not as a component. For example, z = 0.5236 splits
  // a speed of 100 into about 86.6 across and 50 upward.
  m_horizontalSpeed = std::cos(direction.z) * m_speed;
  m_verticalSpeed = std::sin(direction.z) * m_speed;
  // The arc rises from the launch height; it ends on the ground, or at once
  // below a launch point under it.
  m_floor = std::min(0.0f, position.z);
  // Only the horizontal heading is kept, because ArcPoint moves along it at the horizontal speed
  // and works out the height itself.
  const PVector3 heading = Vec3Normalize(PVector3(direction.x, direction.y, 0));
  CPShot::Launch(position, heading, value, std::move(owner), extra);
}

PVector3 CPRocketShot::ArcPoint(float time) const {
  // The position at a flight time runs straight across at the horizontal speed and follows a
  // parabola in height. For example, with a vertical speed of 10 the rocket is back at its launch
  // height at time 10 / kHalfGravity.
  const PVector3 across = m_launchPosition + m_launchDirection * (time * m_horizontalSpeed);
  return PVector3(across.x, across.y,
                  m_launchPosition.z + time * m_verticalSpeed - kHalfGravity * time * time);
}

EShotRayTargets CPRocketShot::RayTargets() const {
  return m_playerShot ? EShotRayTargets::kScenery : EShotRayTargets::kSceneryAndPlayer;
}

void CPRocketShot::ReportHit(const CPRay& ray) const {
  CPGameObject* owner = ray.scriptOwner;
  if (!owner) {
    return;
  }
  owner->SetEnemyModeRandom(true);
  if (!owner->GetScript()) {
    return;
  }
  char damage[32];
  // The script receives the owner's handle, the hit object's handle and the damage as text with
  // two decimals, for example "...,...,40.00".
  std::snprintf(damage, sizeof(damage), "%.2f", m_damage);
  const std::string params = HandleToString(GetObjectHandle(owner)) + "," +
                             HandleToString(GetObjectHandle(ray.hitObject)) + "," + damage;
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToObject(owner->GetScript(), "shot", params);
  }
}

bool CPRocketShot::LaunchImpact(const PVector3& position, const PVector3& direction) const {
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  return weapons && weapons->CreateShot(m_impactName, position, direction, m_value, {}, 0);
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

template <class PlaceAt>
void CPRocketShot::EmitDueTrail(const PlaceAt& placeAt) {
  // Counted: past 2^19 s a float trail time no longer grows by a short
  // interval, and a long frame would emit without end.
  for (int emitted = 0; m_trailInterval <= m_flightTime - m_trailTime; ++emitted) {
    // At the cap the trail time jumps to the flight time, so the rest of the due particles are
    // dropped rather than carried over.
    if (emitted == kMaxTrailPerUpdate) {
      m_trailTime = m_flightTime;
      break;
    }
    EmitTrail(placeAt(m_trailTime));
    m_trailTime += m_trailInterval;
  }
}

bool CPRocketShot::Update() {
  const PVector3 from = ArcPoint(m_flightTime);
  m_flightTime += kTimeScale * g_FrameTime;
  PVector3 to = ArcPoint(m_flightTime);
  // The end point is held at the floor so that the last step does not pass below it.
  to.z = std::max(to.z, m_floor);

  CPRay ray;
  ray.origin = from;
  ray.direction = Vec3Normalize(to - from);
  ray.length = Vec3Length(to - from) + m_extraRayLength;
  IPShotLevel* level = GetShotLevel();
  if (level && level->TestShotRay(ray, RayTargets())) {
    ReportHit(ray);
    if (LaunchImpact(ray.origin + ray.direction * ray.length, m_launchDirection)) {
      CountEvent("struck");
    }
    return false;
  }

  if (Vec3LengthSq(ray.direction) > 0) {
    SetOrientation(ShotOrientation(ray.direction));
  }
  EmitDueTrail([this](float time) { return ArcPoint(time); });
  SetPosition(to);
  UpdateTransform();
  // Reaching the floor launches the impact but, unlike a hit, counts no "struck" event.
  if (to.z <= m_floor) {
    LaunchImpact(to, m_launchDirection);
    return false;
  }
  return true;
}

CPSmartPtr<CPShot> CPSRocketShot::Clone() {
  auto* clone = new CPSRocketShot(GetPrototypeName());
  CopyParametersTo(*clone);
  return clone;
}

void CPSRocketShot::Launch(const PVector3& position, const PVector3& direction, float value,
                           CPSmartPtr<CPGameObject> owner, int32_t extra) {
  ResetFlight(value);
  // Only an enemy rocket starts aimed at the player; a player rocket picks its target in flight.
  m_target = nullptr;
  if (!m_playerShot) {
    if (IPShotLevel* level = GetShotLevel()) {
      m_target = level->GetShotPlayer();
    }
  }
  CPShot::Launch(position, Vec3Normalize(direction), value, std::move(owner), extra);
  SetPosition(position);
  UpdateTransform();
}

void CPSRocketShot::ChooseTarget() {
  IPShotLevel* level = GetShotLevel();
  if (!level) {
    return;
  }
  const PVector3& p = m_launchPosition;
  const PVector3 left = Vec3TransformCoord(m_launchDirection, kTurnLeft);
  const PVector3 right = Vec3TransformCoord(m_launchDirection, kTurnRight);
  // Each edge of the wedge becomes a line a x + b y + c = 0 through the launch position, with (a,
  // b) perpendicular to the edge; the level collects the objects between the two lines.
  const PVector3 line1(left.y, -left.x, left.x * p.y - left.y * p.x);
  const PVector3 line2(right.y, -right.x, right.x * p.y - right.y * p.x);
  std::vector<CPGameObject*>& candidates = m_candidates;
  candidates.clear();
  level->CollectObjectsBetweenLines(line1, line2, candidates);
  // An enemy rocket keeps the player it got at launch and does not use the collected candidates.
  if (!m_playerShot) {
    return;
  }
  CPGameObject* nearest = nullptr;
  float nearestSq = kTargetReachSq;
  for (CPGameObject* candidate : candidates) {
    // While the current target is still inside the wedge, it is kept and the search stops;
    // candidates before it in the list have already been nudged.
    if (candidate == m_target.Get()) {
      return;
    }
    if (CPPhysicData* data = candidate->GetPhysicData(); data && data->GetRigidBody()) {
      // Each candidate examined that has a rigid body gets a small upward impulse of kNudge.
      data->ApplyImpulse(candidate->GetPosition(), PVector3(0, 0, kNudge));
    }
    const float distanceSq = Vec3LengthSq(candidate->GetPosition() - p);
    // Only candidates nearer than the squared reach can become the target; when there is none, the
    // rocket flies on without one.
    if (distanceSq < nearestSq) {
      nearestSq = distanceSq;
      nearest = candidate;
    }
  }
  m_target = nearest;
}

bool CPSRocketShot::TurnTowardsTarget() {
  CPGameObject* target = m_target.Get();
  if (!target) {
    return false;
  }
  const PVector3 towards = Vec3Normalize(target->GetPosition() - m_launchPosition);
  const PVector3 axis = Vec3Cross(towards, m_launchDirection);
  // Already on course (or the target straight behind): no axis to turn about.
  if (Vec3LengthSq(axis) < 1e-12f) {
    return false;
  }
  const float angle =
      std::min(SafeAcos(Vec3Dot(towards, m_launchDirection)), kTurnRate * g_FrameTime);
  m_launchDirection =
      Vec3Normalize(Vec3TransformCoord(m_launchDirection, MatrixRotationAxis(axis, -angle)));
  return true;
}

bool CPSRocketShot::Burst() {
  m_target = nullptr;
  return LaunchImpact(m_launchPosition, m_launchDirection);
}

bool CPSRocketShot::Update() {
  ChooseTarget();
  // The launch turned it along its direction; only a turn changes that.
  if (TurnTowardsTarget() && Vec3LengthSq(m_launchDirection) > 0) {
    SetOrientation(ShotOrientation(m_launchDirection));
  }
  m_flightTime += kTimeScale * g_FrameTime;
  // The step includes the extra ray length, so the rocket also moves that much further each frame,
  // and its range counts it.
  const float step = g_FrameTime * m_speed + m_extraRayLength;

  CPRay ray;
  ray.origin = m_launchPosition;
  ray.direction = m_launchDirection;
  ray.length = step;
  IPShotLevel* level = GetShotLevel();
  if (level && level->TestShotRay(ray, RayTargets())) {
    // On a hit the rocket moves along the ray by the length the test left in it, and it bursts
    // there.
    m_launchPosition = m_launchPosition + m_launchDirection * ray.length;
    m_travelled += step;
    // A hit is reported only within range. A hit on the frame that crosses kRange still bursts but
    // tells no script.
    if (m_travelled <= kRange) {
      ReportHit(ray);
    }
    if (Burst()) {
      CountEvent("struck");
    }
    return false;
  }

  const PVector3 from = m_launchPosition;
  m_launchPosition = from + m_launchDirection * step;
  const float trailStart = m_trailTime;
  EmitDueTrail([&](float time) {
    // Trail particles are spread over this frame's segment by their time: one due at trailStart
    // sits at from, and one due at the flight time sits at the new position.
    const float along = 1 - (m_flightTime - time) / (m_flightTime - trailStart);
    return from + (m_launchPosition - from) * along;
  });
  SetPosition(m_launchPosition);
  UpdateTransform();
  m_travelled += step;
  if (m_travelled > kRange) {
    // Running out of range bursts without counting a "struck" event.
    Burst();
    return false;
  }
  return true;
}
