// Road objects built in code: a mesh visual whose triangles the physics world
// turns into its terrain.
#pragma once

#include <functional>
#include <memory>

#include "Render/PRenderObject.h"
#include "world/PGameObject.h"

// A grid of `columns` x `rows` quads of side `cell` from (x0, y0), two
// triangles each, heights from `height`.
inline std::unique_ptr<CPGameObject> MakeRoad(
    float x0, float y0, int columns, int rows, float cell,
    const std::function<float(float, float)>& height = [](float, float) { return 0.0f; }) {
  auto road = std::make_unique<CPGameObject>("road");
  auto* mesh = new CPRenderObject(road.get());
  road->SetRenderObject(RENDERKIND_OBJECT, mesh);
  auto& vertices = mesh->GetLocalVertices();
  auto& indices = mesh->GetIndices();
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) {
      CPVertex v;
      v.x = x0 + float(i) * cell;
      v.y = y0 + float(j) * cell;
      v.z = height(v.x, v.y);
      vertices.push_back(v);
    }
  }
  const auto at = [&](int i, int j) { return uint16_t(j * (columns + 1) + i); };
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      for (uint16_t index :
           {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)}) {
        indices.push_back(index);
      }
    }
  }
  return road;
}

// A road of the given triangles (x, y, z triples).
inline std::unique_ptr<CPGameObject> MakeTriangles(const std::vector<PVector3>& corners) {
  auto road = std::make_unique<CPGameObject>("road");
  auto* mesh = new CPRenderObject(road.get());
  road->SetRenderObject(RENDERKIND_OBJECT, mesh);
  for (const PVector3& p : corners) {
    CPVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    mesh->GetIndices().push_back(uint16_t(mesh->GetLocalVertices().size()));
    mesh->GetLocalVertices().push_back(v);
  }
  return road;
}
