// The ground shadow of a vehicle: a mesh laid over the terrain triangles under
// the vehicle, whose first texture coordinates run from 0 to 1 across the
// vehicle's footprint, drawn with the renderer's "shad2.fx" material in layer
// 16. The mesh is the render object of the vehicle's shadow object.
#pragma once

#include "platform/Math3D.h"

class CPRenderNode;
class CPObject;
class CPTerrainQuery;

// Rebuilds the shadow object's mesh under the vehicle placed by `world`, from
// the footprint of the shadow object's box grown by 0.1 on every side, over
// the terrain triangles found under the body of `physicData`.
void BuildGroundShadow(CPRenderNode* shadow, const PMatrix& world, const CPObject* physicData,
                       const CPTerrainQuery& terrain);

// Widens the parallelogram (origin, edge1, edge2) so that it also covers its
// copy moved to `point`; parallel or empty edges are widened along their line.
void FitShadowQuad(PVector2* origin, PVector2* edge1, PVector2* edge2, const PVector2& point);

// Fits the parallelogram to the extra point, then replaces the shadow mesh by
// the terrain triangles found under the body (each once, raised by 0.03),
// with texture coordinates across the parallelogram. Leaves the mesh alone
// when the fitted parallelogram is flat. Triangles or vertices outside the
// terrain are skipped.
void FillGroundShadow(CPRenderNode* shadow, const PVector2& origin, const PVector2& point,
                      const PVector2& edge1, const PVector2& edge2, const CPObject* physicData,
                      const CPTerrainQuery& terrain);
