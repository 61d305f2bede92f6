// What a game object's physics data needs of the physics world, which lives
// above this folder (src/vehicles): the world registers itself here while it
// has a level's simulator. Main thread only.
#pragma once

#include <cstdint>

class CPGameObject;
class CPPhysicData;
class IPhysicsSimulator;

class CPPhysicsWorldLink {
 public:
  // The world with a running simulator, or null.
  static CPPhysicsWorldLink* Get() { return s_link; }
  static void Set(CPPhysicsWorldLink* link) { s_link = link; }

  // Builds the body of the object's physics data in the world.
  virtual void AttachObject(CPGameObject* object, bool active, int32_t material) = 0;
  // Takes the data's body out of the world and clears its references.
  virtual void DetachObject(CPPhysicData* data) = 0;
  // The data is being destroyed: its body goes and its owner is forgotten.
  virtual void ForgetPhysicData(CPPhysicData* data) = 0;
  virtual IPhysicsSimulator* GetSimulator() const = 0;
  // Pose copying: a registered object follows its rigid body every step.
  virtual void RegisterObject(CPGameObject* object) = 0;
  // Stops it and deactivates its body.
  virtual void UnregisterObject(CPGameObject* object) = 0;

 protected:
  ~CPPhysicsWorldLink() = default;

 private:
  static inline CPPhysicsWorldLink* s_link = nullptr;
};
