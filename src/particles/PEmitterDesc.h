// One line of the particle-system table: how a particle system turns an
// emission into a spawn request for one particle type.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Math3D.h"

struct CPEmitterDesc {
  // Seconds, copied to the particle.
  float lifetime = 0;
  float growthRate = 0;
  // Axis of the emission cone; normalised when a system takes the description.
  PVector3 direction{0, 0, 1};
  float speed = 0;
  PVector3 acceleration;
  float startSize = 1;
  bool fade = true;
  std::string typeName;
  // Full opening angle of the cone in degrees.
  int32_t coneAngle = 0;
  // Half extents of the box around the emitter the particle starts in.
  PVector3 spread;
};
