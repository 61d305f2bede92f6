// The yardstick of the level unload benchmark: static bodies in a bare Bullet
// world, each a capsule standing in a compound shape, as the kit builds a
// prop's body. Only this file's source sees Bullet.
#pragma once

#include <memory>
#include <vector>

#include "platform/physics/PhysicsKit.h"

class IReferenceStaticBodies {
 public:
  virtual ~IReferenceStaticBodies() = default;
  // Takes every body out of the world and deletes it with its shapes, in the
  // order they were added: Bullet's cheapest, whose cost per body stays flat
  // with their count (the last added first costs more per body the more
  // there are).
  virtual void RemoveAll() = 0;
};

// One body at each position, added to a fresh world in that order.
std::unique_ptr<IReferenceStaticBodies> CreateBulletReferenceStaticBodies(
    const std::vector<PVector3>& positions, float capsuleRadius, float capsuleHeight);
