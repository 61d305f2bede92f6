/*
 * A gauss beam is a tracer-style streak whose head is stepped each frame by Grow. Grow casts a ray
 * of one step's length, skipping the objects already hit this flight. Hits damage the target and
 * launch an impact, and the head carries on just past each hit. When the head passes the range
 * without a hit, the beam switches to fading. The tracer's Fade then brings the tail up at its
 * share of the speed.
 */
#include "weapons/PGaussShot.h"

#include "Render/PRenderObject.h"
#include "engine/PGlobalTimer.h"
#include "weapons/PShotLevel.h"
#include "weapons/PWeaponsSystem.h"

bool CPGaussShot::SetParams(CPShotParamReader& params) {
  return ReadParams(params, false);
}

CPSmartPtr<CPShot> CPGaussShot::Clone() {
  auto* clone = new CPGaussShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  // The copied beam stays in world space.
  if (CPRenderObject* beam = clone->GetStreak()) {
    beam->SetOwner(nullptr);
  }
  CopyParametersTo(*clone);
  return clone;
}

void CPGaussShot::Launch(const PVector3& position, const PVector3& direction, float value,
                         CPSmartPtr<CPGameObject> owner, int32_t extra) {
  CPTrasserShot::Launch(position, direction, value, std::move(owner), extra);
  // Empties the hit list, so each new flight can strike the same objects again.
  m_hit.clear();
}

bool CPGaussShot::Update() {
  return m_state == kFlying ? Grow() : Fade(kTailShare);
}

bool CPGaussShot::Grow() {
  const PVector3 direction = m_launchDirection;
  const float step = StepLength();
  CPRay ray;
  ray.origin = m_launchPosition;
  ray.direction = direction;
  ray.length = step;
  // The ray skips every serial in m_hit.
  ray.ignoreSerials = &m_hit;
  IPShotLevel* level = GetShotLevel();
  // A player's beam tests only scenery; any other beam also tests the player.
  const bool hit =
      level && level->TestShotRay(ray, m_playerShot ? EShotRayTargets::kScenery
                                                    : EShotRayTargets::kSceneryAndPlayer);
  const float distance = hit ? ray.length : step;
  m_headTravelled += distance;
  m_tailTravelled += kTailShare * distance;
  // Example: with a step of 10 and a hit at 3, the head moves 3.01, while the tail moves 0.15 and
  // the travelled counts grow by 3 and 0.15.
  m_launchPosition = m_launchPosition + direction * (hit ? distance + kPierce : distance);
  m_tail = m_tail + direction * (kTailShare * distance);
  RebuildStreak();
  if (hit) {
    m_hit.push_back(ray.hitObject->GetSerial());
    // A head already inside a box hits at distance 0 and learns no face: the
    // beam's own direction, reversed, stands for it. The face's plane is not
    // of unit length; the impact gets a unit direction.
    const PVector3 normal = distance > 0
                                ? Vec3Normalize(PVector3(ray.plane.a, ray.plane.b, ray.plane.c))
                                : PVector3() - direction;
    // Damage goes to the ray's script owner, not to the object hit, and is skipped when there is
    // none. Its direction is the face normal flattened to the ground plane.
    CPGameObject* target = ray.scriptOwner;
    if (target &&
        target->Damage(ray.origin + direction * distance,
                       Vec3Normalize(PVector3(normal.x, normal.y, 0)), m_damage, false, false)) {
      CountEvent("struck");
    }
    LaunchImpact(normal);
  } else if (m_headTravelled > kRange) {
    m_state = kFading;
    m_fadeLength = m_headTravelled - m_tailTravelled;
    LaunchImpact(PVector3(0, 0, 1));
  }
  return true;
}
