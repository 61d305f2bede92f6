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
  // Appends what a homing shot may chase whose position (x, y) lies on the
  // positive side of line 1 (a x + b y + c > 0) and the negative side of
  // line 2: the cars, the props near the player that carry a script and the
  // level's extra objects, never the player's vehicle.
  virtual void CollectObjectsBetweenLines(const PVector3& line1, const PVector3& line2,
                                          std::vector<CPGameObject*>& out) const = 0;
  // The eye of the camera the level is seen through; false when it has none.
  virtual bool GetViewPosition(PVector3* eye) const = 0;
  // The player's vehicle, or null.
  virtual CPGameObject* GetShotPlayer() const = 0;
  // Adds armour to the player's vehicle, at most up to its maximum.
  virtual void AddPlayerArmour(float amount) = 0;

 protected:
  ~IPShotLevel() = default;
};

// Leaves each object of a query once, in the order of their serials: a blast
// handles them in an order that repeats from run to run, wherever the
// allocator put them.
void KeepOnceBySerial(std::vector<CPGameObject*>& objects);

// The level shots fly in, or null.
IPShotLevel* GetShotLevel();
// The level installs itself and takes itself out (null) as it goes.
void SetShotLevel(IPShotLevel* level);
