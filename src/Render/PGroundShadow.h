// The ground shadow of a vehicle: a mesh laid over the terrain triangles under
// the vehicle, whose first texture coordinates run from 0 to 1 across the
// vehicle's footprint, drawn with the renderer's "shad2.fx" material in layer
// 16. The mesh is the render object of the vehicle's shadow object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Math3D.h"

class CPRenderNode;

// The terrain under a body as the physics world's terrain query leaves it:
// the terrain's vertices (x, y, z in the first three floats of 16-byte
// records), its triangles (vertex indices in the first three 32-bit integers
// of 24-byte records) and the list of triangles found under the body.
struct CPTerrainPatch {
  const uint8_t* vertices = nullptr;
  size_t vertexCount = 0;
  const uint8_t* triangles = nullptr;
  size_t triangleCount = 0;
  const int32_t* found = nullptr;
  size_t foundCount = 0;
};
constexpr size_t kTerrainVertexStride = 16;
constexpr size_t kTerrainTriangleStride = 24;

// Rebuilds the shadow object's mesh under the vehicle placed by `world`, from
// the footprint of the shadow object's box grown by 0.1 on every side.
void BuildGroundShadow(CPRenderNode* shadow, const PMatrix& world, const CPTerrainPatch& terrain);

// Widens the parallelogram (origin, edge1, edge2) so that it also covers its
// copy moved to `point`; parallel or empty edges are widened along their line.
void FitShadowQuad(PVector2* origin, PVector2* edge1, PVector2* edge2, const PVector2& point);

// Fits the parallelogram to the extra point, then replaces the shadow mesh by
// the listed terrain triangles (each once, raised by 0.03), with texture
// coordinates across the parallelogram. Leaves the mesh alone when the fitted
// parallelogram is flat. Triangles or vertices outside the terrain are skipped.
void FillGroundShadow(CPRenderNode* shadow, const PVector2& origin, const PVector2& point,
                      const PVector2& edge1, const PVector2& edge2, const CPTerrainPatch& terrain);
