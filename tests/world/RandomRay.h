// A ray for the ray-test comparisons: from a random point towards another,
// with a random length.
#pragma once

#include <random>

#include "world/PRay.h"

inline CPRay RandomRay(std::mt19937& random, std::uniform_real_distribution<float>& place,
                       std::uniform_real_distribution<float>& height,
                       std::uniform_real_distribution<float>& length) {
  CPRay ray;
  ray.origin = PVector3(place(random), place(random), height(random));
  ray.direction =
      Vec3Normalize(PVector3(place(random), place(random), height(random)) - ray.origin);
  ray.length = length(random);
  return ray;
}
