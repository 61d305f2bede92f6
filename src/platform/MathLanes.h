// Four floats in one SSE register, for the hot loops that work on a point's
// x, y and z at once (boxes, ray slabs, particle vertices).
#pragma once

#include <cstring>

#include "platform/Math3D.h"

using PLanes = float __attribute__((vector_size(16)));

// x, y and z with a zero fourth lane.
inline PLanes LanesOf(const PVector3& v) {
  return PLanes{v.x, v.y, v.z, 0};
}

inline PVector3 PointOf(const PLanes& lanes) {
  return {lanes[0], lanes[1], lanes[2]};
}

// A matrix row's four floats.
inline PLanes RowOf(const PMatrix& matrix, int row) {
  PLanes lanes;
  std::memcpy(&lanes, matrix.m[row], sizeof(lanes));
  return lanes;
}
