/*
 * Grows the lightning crack one frame at a time. Update only reports whether Step still answers 1,
 * and Step tests each new step against cars before it extends the streak.
 */
#include "weapons/PLightningShot.h"

#include "weapons/PShotLevel.h"

bool CPLightningShot::Update() {
  CPGameObject* hit = nullptr;
  return Step(&hit) == 1;
}

int CPLightningShot::Step(CPGameObject** hit) {
  *hit = nullptr;
  const float step = StepLength();
  m_headTravelled += step;
  // The reach is checked before the ray is cast, so the step that crosses kReach ends the crack
  // without looking for a car.
  if (m_headTravelled > kReach) {
    return -1;
  }
  CPRay ray;
  ray.origin = m_launchPosition;
  ray.direction = m_launchDirection;
  ray.length = step;
  IPShotLevel* level = GetShotLevel();
  if (!level || !level->TestShotRay(ray, EShotRayTargets::kCars)) {
    // The tail stays at the start: the crack grows.
    m_launchPosition = m_launchPosition + m_launchDirection * step;
    RebuildStreak();
    return 1;
  }
  CountEvent("struck");
  LaunchImpact(PVector3(ray.plane.a, ray.plane.b, ray.plane.c));
  *hit = ray.scriptOwner;
  return 0;
}
