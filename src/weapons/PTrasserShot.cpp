/*
 * Flies a tracer streak through the level and then fades it. Launch puts the head and tail
 * together. Each Update in flight calls Fly, which casts a ray over one frame's travel, moves the
 * head to the hit or to the step's end and the tail by a fifth of that, then pushes and damages
 * what it hit and launches the impact shot. A hit, or passing the range, hands over to Fade, which
 * pulls the tail up to the head. The head is the base's launch position throughout.
 */
#include "weapons/PTrasserShot.h"

#include "Render/PRenderObject.h"
#include "engine/PGlobalTimer.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PPhysicData.h"

namespace {

// A slower streak would never reach its range, a faster one would cross the
// level in one step.
constexpr float kSlowest = 0.001f;
constexpr float kMaxSpeed = 100000;
constexpr int32_t kMaxOrder = 100000;

}  // namespace

CPTrasserShot::CPTrasserShot(const std::string& prototypeName) : CPShot(prototypeName) {}

CPRenderObject* CPTrasserShot::GetStreak() const {
  return dynamic_cast<CPRenderObject*>(GetRenderObject());
}

bool CPTrasserShot::SetParams(CPShotParamReader& params) {
  return ReadParams(params, true);
}

bool CPTrasserShot::ReadParams(CPShotParamReader& params, bool withImpulse) {
  // Ten fields with the impulse factor and nine without; the last field is the launch sound that
  // the base reads.
  params.RequireCount(withImpulse ? 10 : 9);
  m_playerShot = params.Text(0, "side") != "enemy";
  m_speed = params.Float(1, "speed", kSlowest, kMaxSpeed);
  // Both start at the parameter; Launch may replace m_damage for a single flight.
  m_damageParameter = m_damage = params.Number(2, "damage");
  m_halfWidth = params.Number(3, "trail half width");
  m_texture = params.Text(4, "texture");
  m_effect = params.Text(5, "effect");
  m_order = params.Int(6, "material order number", -kMaxOrder, kMaxOrder);
  m_impactName = params.Text(7, "impact shot");
  m_impulseFactor = withImpulse ? params.Number(8, "impulse factor") : 0;
  if (!params.IsGood()) {
    return false;
  }

  // The streak, its texture running from the tail (u 0) to the head (u 1).
  constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  MakeWorldQuad(m_order, m_effect, m_texture, kCorners);
  return CPShot::SetParams(params);
}

void CPTrasserShot::CopyParametersTo(CPTrasserShot& clone) const {
  clone.m_speed = m_speed;
  clone.m_damage = m_damage;
  clone.m_damageParameter = m_damageParameter;
  clone.m_impactName = m_impactName;
  clone.m_texture = m_texture;
  clone.m_effect = m_effect;
  clone.m_playerShot = m_playerShot;
  clone.m_order = m_order;
  clone.m_halfWidth = m_halfWidth;
  clone.m_impulseFactor = m_impulseFactor;
}

CPSmartPtr<CPShot> CPTrasserShot::Clone() {
  auto* clone = new CPTrasserShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  // The copied streak stays in world space.
  if (CPRenderObject* streak = clone->GetStreak()) {
    streak->SetOwner(nullptr);
  }
  CopyParametersTo(*clone);
  return clone;
}

void CPTrasserShot::Launch(const PVector3& position, const PVector3& direction, float value,
                           CPSmartPtr<CPGameObject> owner, int32_t extra) {
  m_headTravelled = 0;
  m_tailTravelled = 0;
  m_fadeLength = 0;
  // A direction of any length flies at the tracer's speed.
  CPShot::Launch(position, Vec3Normalize(direction), value, std::move(owner), extra);
  // This is read after the base launch has placed the head, so the tail starts on it and the
  // streak has no length.
  m_tail = m_launchPosition;
  m_state = kFlying;
  // A value of -1, which LaunchImpact passes, keeps the parameter; a value of 0 gives a flight
  // that does no damage.
  m_damage = value >= 0 ? value : m_damageParameter;
  m_headU = 1.0f;
}

float CPTrasserShot::StepLength() const {
  return g_FrameTime * m_speed;
}

void CPTrasserShot::RebuildStreak() {
  const std::span<CPVertex> vertices = GetWorldQuad();
  if (vertices.empty()) {
    return;
  }
  const PVector3& head = m_launchPosition;
  const PVector3 along = head - m_tail;
  PVector3 eye = m_tail + PVector3(0, 0, 1);
  if (IPShotLevel* level = GetShotLevel()) {
    level->GetViewPosition(&eye);
  }
  // The side vector lies across both the streak and the line to the eye, so the quad's flat side
  // faces the viewer. Without a level, the eye is one unit above the tail.
  const PVector3 side = Vec3Normalize(Vec3Cross(along, eye - m_tail)) * m_halfWidth;
  const PVector3 corners[4] = {m_tail + side, head + side, head - side, m_tail - side};
  for (size_t i = 0; i < 4; ++i) {
    vertices[i].x = corners[i].x;
    vertices[i].y = corners[i].y;
    vertices[i].z = corners[i].z;
  }
  vertices[1].tu0 = m_headU;
  vertices[2].tu0 = m_headU;
}

void CPTrasserShot::LaunchImpact(const PVector3& direction) const {
  if (CPWeaponsSystem* weapons = GetWeaponsSystem()) {
    weapons->CreateShot(m_impactName, m_launchPosition, direction, -1.0f, {}, 0);
  }
}

bool CPTrasserShot::Update() {
  // Fly always returns true, so a tracer ends only when its fade is finished.
  return m_state == kFlying ? Fly(StepLength()) : Fade(kTailShare);
}

bool CPTrasserShot::Fly(float step) {
  const PVector3 direction = m_launchDirection;
  CPRay ray;
  ray.origin = m_launchPosition;
  ray.direction = direction;
  ray.length = step;
  IPShotLevel* level = GetShotLevel();
  const bool hit =
      level && level->TestShotRay(ray, m_playerShot ? EShotRayTargets::kScenery
                                                    : EShotRayTargets::kSceneryAndPlayer);
  // On a hit, the ray's length is the distance to the hit, and the head stops there.
  const float distance = hit ? ray.length : step;
  CPGameObject* target = hit ? ray.scriptOwner : nullptr;
  const PVector3 hitPoint = m_launchPosition + direction * distance;
  bool struck = false;
  if (target) {
    if (CPPhysicData* data = target->GetPhysicData(); data && data->GetRigidBody()) {
      data->ApplyImpulse(hitPoint, direction * m_impulseFactor);
      struck = m_impulseFactor != 0;
    }
  }
  m_headTravelled += distance;
  m_tailTravelled += kTailShare * distance;
  m_launchPosition = hitPoint;
  m_tail = m_tail + direction * (kTailShare * distance);
  // Example: at speed 500 and 0.02 s a frame, each step is 10. After 16 clear frames the head has
  // gone 160, past 150, and the tail 32, so the fade length is 128.
  if (hit || m_headTravelled > kRange) {
    m_state = kFading;
    m_fadeLength = m_headTravelled - m_tailTravelled;
  }
  RebuildStreak();
  if (hit) {
    // The damage uses the hit face's normal with its height dropped, while the impact shot gets
    // the full normal. A tracer that ran out of range sends its impact straight up.
    const PPlane& face = ray.plane;
    if (target && target->Damage(hitPoint, Vec3Normalize(PVector3(face.a, face.b, 0)), m_damage,
                                 false, false)) {
      struck = true;
    }
    if (struck) {
      CountEvent("struck");
    }
    LaunchImpact(PVector3(face.a, face.b, face.c));
  } else if (m_state == kFading) {
    LaunchImpact(PVector3(0, 0, 1));
  }
  return true;
}

bool CPTrasserShot::Fade(float tailShare) {
  // In the example above, the tail gains 2 a frame, so 64 frames close the 128 left, while the
  // head's u falls from 1 towards 0.
  const float step = tailShare * m_speed * g_FrameTime;
  m_tailTravelled += step;
  if (m_tailTravelled >= m_headTravelled) {
    m_tailTravelled = m_headTravelled;
    return false;
  }
  // A hit at distance 0 leaves nothing to fade: the ratio is 0, not 0/0.
  m_headU = m_fadeLength > 0 ? (m_headTravelled - m_tailTravelled) / m_fadeLength : 0.0f;
  m_tail = m_tail + m_launchDirection * step;
  RebuildStreak();
  return true;
}
