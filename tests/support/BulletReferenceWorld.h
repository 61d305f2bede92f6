// The yardstick of the physics benchmark: a scene of boxes on a triangle
// ground in a bare Bullet world (a BVH triangle mesh, one compound box per
// body, Bullet's own damping and friction), without any of the kit's rules.
// Only this file's source sees Bullet; its callers see the kit's types.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/physics/PhysicsKit.h"

class IReferenceWorld {
 public:
  virtual ~IReferenceWorld() = default;
  // Returns the box's index.
  virtual size_t AddBox(const PVector3& size, float mass, const PVector3& position, float friction,
                        float restitution) = 0;
  virtual void SetVelocity(size_t box, const PVector3& velocity) = 0;
  virtual PVector3 GetPosition(size_t box) const = 0;
  // One step of `step` seconds.
  virtual void Step(float step) = 0;

  // The closest hit of the segment from `from` to `to` through Bullet's world
  // ray test: fraction along the segment (1 for none), the normal facing
  // the start, the point, and the box hit (-1 the ground, or none).
  struct RayHit {
    float fraction = 1;
    PVector3 normal;
    PVector3 point;
    int box = -1;
  };
  virtual RayHit CastRay(const PVector3& from, const PVector3& to) const = 0;
};

// The arrays are copied. Damping per second matches the kit's 0.001 and
// 0.0025 per step of 1/150 s.
std::unique_ptr<IReferenceWorld> CreateBulletReferenceWorld(
    const std::vector<PVector4>& vertices, const std::vector<PTerrainTriangle>& triangles,
    const PVector3& gravity, float groundFriction, float groundRestitution);

// The yardstick of the car benchmark: Bullet's own ray-cast vehicle with four
// wheels (a 1.8 x 4 x 0.6 chassis of `mass`, z up, forward +x) on a triangle
// ground, in a bare Bullet world.
class IReferenceVehicle {
 public:
  virtual ~IReferenceVehicle() = default;
  // Engine force on the rear wheels until set again.
  virtual void SetEngineForce(float force) = 0;
  virtual PVector3 GetPosition() const = 0;
  virtual float GetSpeed() const = 0;
  // One step of `step` seconds.
  virtual void Step(float step) = 0;
};

std::unique_ptr<IReferenceVehicle> CreateBulletReferenceVehicle(
    const std::vector<PVector4>& vertices, const std::vector<PTerrainTriangle>& triangles,
    const PVector3& gravity, const PVector3& position, float mass);
