// The terrain triangles a fan of lines from one start point (a wheel's
// sensors) is cast against. Each line meets each triangle as Bullet's
// triangle ray test (btTriangleRaycastCallback) has it meet, operation for
// operation, so that a line finds the same hit to the bit; what depends only
// on the triangle and the start (its plane, the start's side of it) is worked
// out once for all the fan's lines rather than once per line, and a line that
// hits nothing costs no callback.
#pragma once

#include <LinearMath/btVector3.h>

#include <cstdint>
#include <vector>

namespace physics_bullet {

class FanTriangles {
 public:
  // The closest hit of a line so far.
  struct Hit {
    btScalar fraction = 1;
    // The plane's unit normal on the start's side, as Bullet reports it.
    btVector3 normal{0, 0, 0};
    int32_t triangle = -1;
  };

  // Forgets the triangles; the lines start at `from`.
  void Start(const btVector3& from);
  // A triangle whose box is [min, max]: a line is tested against it only when
  // the line's box meets that box, as a ray cast through a triangle walk by
  // box is.
  void Add(const btVector3 (&corners)[3], const btVector3& min, const btVector3& max,
           int32_t index);
  const btVector3& From() const { return m_from; }
  size_t Size() const { return m_triangles.size(); }
  // Tests the line from the start to `to` against the triangles in the order
  // added; a hit nearer than `hit->fraction` replaces it (of equal ones, the
  // first stays). Returns whether it was replaced.
  bool Cast(const btVector3& to, Hit* hit) const;

 private:
  struct Triangle {
    btVector3 corners[3];
    btVector3 min, max;
    // (v1 - v0) x (v2 - v0), not unit, as Bullet's test has it.
    btVector3 normal;
    // The start's distance to the plane, in units of the normal's length.
    btScalar startSide = 0;
    btScalar plane = 0;
    int32_t index = 0;
  };

  btVector3 m_from{0, 0, 0};
  std::vector<Triangle> m_triangles;
};

}  // namespace physics_bullet
