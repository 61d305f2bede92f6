// The yardstick of the projectile benchmarks' rays: oriented boxes held in
// Bullet's dynamic bounding volume tree (btDbvtBroadphase, built top-down),
// and segments cast by its ray walk with Bullet's exact ray-against-box test
// (btRayAabb) in each box's frame for the closest hit, as its world ray test
// casts them, without any of our own ray code. Only this file's source sees
// Bullet.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "platform/Math3D.h"

class IReferenceBoxRays {
 public:
  // A box in world space: centre, unit axes and half extents along them.
  struct Box {
    PVector3 centre;
    std::array<PVector3, 3> axes;
    PVector3 half;
  };
  // The closest hit of a segment: the distance along it, the box hit (-1
  // for none) and the normal of the face hit.
  struct RayHit {
    float distance = 0;
    int box = -1;
    PVector3 normal;
  };

  virtual ~IReferenceBoxRays() = default;
  // Returns the box's index.
  virtual size_t AddBox(const Box& box) = 0;
  // Places a box again (as a scene moves its dynamic objects).
  virtual void MoveBox(size_t index, const Box& box) = 0;
  virtual size_t GetBoxCount() const = 0;
  // The segment from the origin along the unit direction for the length.
  virtual RayHit CastRay(const PVector3& origin, const PVector3& direction, float length) const = 0;
};

std::unique_ptr<IReferenceBoxRays> CreateBulletReferenceBoxRays();
