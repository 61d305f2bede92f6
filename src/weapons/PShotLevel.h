// What shots, and the vehicle weapons that launch them, ask of the level they
// fly in: segment tests against its objects, the objects within a sphere and
// where the viewer stands. The level lies above this folder; it implements
// this interface and installs itself while it exists (SetShotLevel), so that
// shots in flight without a level simply hit nothing. Main thread only.
#pragma once

#include <vector>

#include "platform/Math3D.h"
#include "world/PRay.h"

class CPGameObject;

// Which objects a segment test consults.
enum class EShotRayTargets {
  kScenery,           // scenery and props (a player's shot)
  kSceneryAndPlayer,  // the same and the player's vehicle (a computer's shot)
  kCars,              // the cars only, the first one hit ends the test
};

class IPShotLevel {
 public:
  // True when something was hit; the ray then holds the nearest hit (length
  // shortened to it, hit object, script owner and the face's plane).
  virtual bool TestShotRay(CPRay& ray, EShotRayTargets targets) = 0;
  // Appends the objects whose boxes meet the sphere; an object may appear
  // twice.
  virtual void QueryObjectsInSphere(const PVector3& centre, float radius,
                                    std::vector<CPGameObject*>& out) const = 0;
  // The eye of the camera the level is seen through; false when it has none.
  virtual bool GetViewPosition(PVector3* eye) const = 0;

 protected:
  ~IPShotLevel() = default;
};

// The level shots fly in, or null.
IPShotLevel* GetShotLevel();
// The level installs itself and takes itself out (null) as it goes.
void SetShotLevel(IPShotLevel* level);
