/*
 * Casts line segments that share one start point against stored triangles, repeating Bullet's
 * triangle ray test step for step. Start sets that point and empties the list. Add stores a
 * triangle with the values that depend only on it and the start. Cast keeps the nearest hit of one
 * end point in the caller's Hit. Add reads the current start, so Start comes first.
 */
#include "platform/physics/FanTriangles.h"

#include <LinearMath/btAabbUtil2.h>

namespace physics_bullet {

void FanTriangles::Start(const btVector3& from) {
  m_from = from;
  m_triangles.clear();
}

void FanTriangles::Add(const btVector3 (&corners)[3], const btVector3& min, const btVector3& max,
                       int32_t index) {
  Triangle& t = m_triangles.emplace_back();
  for (int c = 0; c < 3; ++c) {
    t.corners[c] = corners[c];
  }
  t.min = min;
  t.max = max;
  t.index = index;
  const btVector3 v10 = corners[1] - corners[0];
  const btVector3 v20 = corners[2] - corners[0];
  t.normal = v10.cross(v20);
  t.plane = corners[0].dot(t.normal);
  t.startSide = t.normal.dot(m_from);
  t.startSide -= t.plane;
}

bool FanTriangles::Cast(const btVector3& to, Hit* hit) const {
  btVector3 lineMin = m_from, lineMax = m_from;
  lineMin.setMin(to);
  lineMax.setMax(to);
  bool found = false;
  for (const Triangle& t : m_triangles) {
    if (!TestAabbAgainstAabb2(t.min, t.max, lineMin, lineMax)) {
      continue;
    }
    // From here on Bullet's test, its operations in its order.
    btScalar endSide = t.normal.dot(to);
    endSide -= t.plane;
    // Ends on the same side of the plane, or either end on it, mean no crossing. For example,
    // startSide 2 and endSide -1 give a product of -2, so the line goes on to fraction 2 / (2 + 1)
    // = 2/3.
    if (t.startSide * endSide >= btScalar(0)) {
      continue;
    }
    const btScalar fraction = t.startSide / (t.startSide - endSide);
    if (!(fraction < hit->fraction)) {
      continue;
    }
    // The normal is not unit, so the tolerance grows with its squared length.
    btScalar tolerance = t.normal.length2();
    tolerance *= btScalar(-0.0001);
    btVector3 point;
    point.setInterpolate3(m_from, to, fraction);
    const btVector3 v0p = t.corners[0] - point;
    const btVector3 v1p = t.corners[1] - point;
    // Written as Bullet's tests, so that a NaN fails them as it fails
    // Bullet's.
    if (!(v0p.cross(v1p).dot(t.normal) >= tolerance)) {
      continue;
    }
    const btVector3 v2p = t.corners[2] - point;
    if (!(v1p.cross(v2p).dot(t.normal) >= tolerance) ||
        !(v2p.cross(v0p).dot(t.normal) >= tolerance)) {
      continue;
    }
    btVector3 normal = t.normal;
    normal.normalize();
    hit->fraction = fraction;
    // A start on the plane or on its negative side gets the flipped normal, so the reported normal
    // faces the start.
    hit->normal = t.startSide <= btScalar(0) ? -normal : normal;
    hit->triangle = t.index;
    found = true;
  }
  return found;
}

}  // namespace physics_bullet
