// What a scene object asks of the combat controller of an animated enemy,
// which lives above this folder (src/ai): the object forwards the end and the
// report of its vertex animation and the damage it takes, and explosive
// shots may set it to burst into gibs. The object owns its controller and
// deletes it with itself. Main thread only.
#pragma once

#include "engine/PObject.h"
#include "platform/Math3D.h"

class CPEnemyLink : public CPObject {
 public:
  CPEnemyLink() = default;
  CPEnemyLink(const CPEnemyLink&) = delete;
  CPEnemyLink& operator=(const CPEnemyLink&) = delete;

  // The model's animation stopped at its loop limit.
  virtual void OnAnimationStopped() = 0;
  // The model's animation reached its report frame: the attack step.
  virtual void Think() = 0;
  virtual void Damage(const PVector3& hitPoint, const PVector3& direction, float amount,
                      bool noSplash, bool machinesOnly) = 0;
  virtual void SetBurstsIntoGibs(bool bursts) = 0;
};
