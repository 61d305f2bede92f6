// A ray query through the scene: a segment from the origin along the
// direction, shortened by every hit so that it ends holding the nearest one;
// and the same ray prepared for the box tests of a walk.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Math3D.h"
#include "platform/MathLanes.h"

class CPGameObject;

struct CPRay {
  PVector3 origin;
  PVector3 direction;
  // In and out: the length still tested; each hit shortens it.
  float length = 0;
  // Neither this object nor its descendants are tested.
  const CPGameObject* ignore = nullptr;
  // Nor those whose serials are listed here (not owned; none when null).
  const std::vector<uint64_t>* ignoreSerials = nullptr;
  // Out: the object hit nearest so far, and the object whose script answers
  // for it.
  CPGameObject* hitObject = nullptr;
  CPGameObject* scriptOwner = nullptr;
  // Out: the plane of the face hit (unchanged by a hit from inside a box).
  PPlane plane;
};

// A ray prepared for testing many boxes against its segment: the inverse
// direction, and a margin far above the rounding of the exact face tests
// (a few units in the last place of the ray's largest coordinate) by which
// every box is grown. A box it turns away can neither be hit within the
// length nor hold the origin, so passing over it changes no result.
class CPRaySlabs {
 public:
  // False for a ray with a NaN or with infinities that cancel: such a ray
  // hits nothing.
  static bool Usable(const CPRay& ray) {
    return !std::isnan(ray.origin.x + ray.origin.y + ray.origin.z + ray.direction.x +
                       ray.direction.y + ray.direction.z + ray.length);
  }

  // For a usable ray.
  explicit CPRaySlabs(const CPRay& ray) {
    const float scale =
        std::max({std::fabs(ray.origin.x), std::fabs(ray.origin.y), std::fabs(ray.origin.z)}) +
        std::fabs(ray.length);
    const float margin = 1e-3f + 1e-4f * scale;
    const PVector3 end = ray.origin + ray.direction * ray.length;
    const PVector3 reachLow = Vec3Minimize(ray.origin, end) - PVector3(margin, margin, margin);
    const PVector3 reachHigh = Vec3Maximize(ray.origin, end) + PVector3(margin, margin, margin);
    // No fourth lane lies beyond these, whatever it holds.
    m_reachLow = PLanes{reachLow.x, reachLow.y, reachLow.z, -INFINITY};
    m_reachHigh = PLanes{reachHigh.x, reachHigh.y, reachHigh.z, INFINITY};
    const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    for (int axis = 0; axis < 3; ++axis) {
      // Along an axis the ray does not move, the signs of the shifted
      // bounds decide, as in Bullet's walk.
      m_inverse[axis] = std::fabs(direction[axis]) > 1e-30f ? 1.0f / direction[axis] : 1e30f;
      const bool falling = m_inverse[axis] < 0;
      m_falling[axis] = falling ? -1 : 0;
      m_nearShift[axis] = falling ? margin - origin[axis] : -margin - origin[axis];
      m_farShift[axis] = falling ? -margin - origin[axis] : margin - origin[axis];
    }
  }

  // Whether the box from low to high (lanes x, y and z), grown by the
  // margin, overlaps the extent of the whole segment the ray was prepared
  // with: a cheap first test that passes every box the segment meets.
  bool Overlaps(const PLanes& low, const PLanes& high) const {
    return NoLanes((low > m_reachHigh) | (high < m_reachLow));
  }

  // The extent of the whole segment grown by the margin, which Overlaps
  // compares boxes with, in lanes x, y and z.
  const PLanes& GetReachLow() const { return m_reachLow; }
  const PLanes& GetReachHigh() const { return m_reachHigh; }

  // Whether the segment from the origin over `length` (at most the length
  // the ray was prepared with) meets the box from low to high (lanes x, y
  // and z) grown by the margin. An inverted box (low above high) is never
  // met. Inlined into every walk: a call costs as much as the test.
  [[gnu::always_inline]] bool Meets(const PLanes& lo, const PLanes& hi, float length) const {
    if (!Overlaps(lo, hi)) {
      return false;
    }
    const PLanes nearSide = SelectLanes(m_falling, hi, lo);
    const PLanes farSide = SelectLanes(m_falling, lo, hi);
    const PLanes enters = (nearSide + m_nearShift) * m_inverse;
    const PLanes leaves = (farSide + m_farShift) * m_inverse;
    const float enter = std::max(std::max(enters[0], enters[1]), std::max(enters[2], 0.0f));
    const float leave = std::min(std::min(leaves[0], leaves[1]), std::min(leaves[2], length));
    return enter <= leave;
  }

 private:
  PLanes m_reachLow;
  PLanes m_reachHigh;
  // Per axis x, y and z in the first three lanes (the fourth is never read).
  PLaneMask m_falling{0, 0, 0, 0};
  PLanes m_inverse{0, 0, 0, 0};
  PLanes m_nearShift{0, 0, 0, 0};
  PLanes m_farShift{0, 0, 0, 0};
};
