// The check both interface fuzz targets make of a screen's mesh: every
// vertex a number, every index within the mesh.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/PInterface.h"

inline void CheckInterfaceMesh(CPInterface& screen) {
  CPRenderObject& mesh = *screen.GetMesh();
  const std::vector<CPVertex>& vertices = mesh.GetWorldVertices();
  for (const CPVertex& v : vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.tu0) ||
        !std::isfinite(v.tv0)) {
      __builtin_trap();
    }
  }
  for (uint16_t index : mesh.GetIndices()) {
    if (index >= vertices.size()) {
      __builtin_trap();
    }
  }
}
