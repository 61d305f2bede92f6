// The terrain the physics world keeps, as the ground shadow reads it: the
// road's vertices and triangles, and per body the triangles its last terrain
// query found under it. The physics world (src/vehicles) implements it, so
// the renderer reads the terrain without seeing the physics. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Math3D.h"

class CPObject;

class CPTerrainQuery {
 public:
  virtual size_t GetTerrainVertexCount() const = 0;
  // Vertex `index` (below the count) in world space.
  virtual PVector3 GetTerrainVertex(size_t index) const = 0;
  virtual size_t GetTerrainTriangleCount() const = 0;
  // The vertex indices of triangle `index` (below the count); they may lie
  // outside the vertex array.
  virtual std::array<int32_t, 3> GetTerrainTriangle(size_t index) const = 0;
  // The triangle indices the last terrain query found under the body of
  // `physicData` (a body's physics data); empty for none. Indices may repeat
  // or lie outside the triangle array.
  virtual std::span<const int32_t> GetTrianglesUnder(const CPObject* physicData) const = 0;

 protected:
  ~CPTerrainQuery() = default;
};
