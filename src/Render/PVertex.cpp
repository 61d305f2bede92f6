/*
 * Checks that a vertex read from data has a position within kMaxDataCoordinate and finite normal
 * and texture coordinates; colours are not checked.
 */
#include "Render/PVertex.h"

#include <cmath>

#include "engine/Helpers.h"

bool IsVertexInRange(const CPVertex& v) {
  return IsWithin(PVector3(v.x, v.y, v.z), kMaxDataCoordinate) && std::isfinite(v.nx) &&
         std::isfinite(v.ny) && std::isfinite(v.nz) && std::isfinite(v.tu0) &&
         std::isfinite(v.tv0) && std::isfinite(v.tu1) && std::isfinite(v.tv1);
}
