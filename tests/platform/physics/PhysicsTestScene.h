// A small terrain and body builders for the physics kit tests.
#pragma once

#include <cmath>
#include <vector>

#include "platform/physics/PhysicsKit.h"

// Terrain triangles answered all at once (the kit filters by box itself).
struct TestTerrain {
  std::vector<PVector4> vertices;
  std::vector<PTerrainTriangle> triangles;
  std::vector<int32_t> candidates;
  int queries = 0;

  // Two triangles over the square [-size, size]^2 of the plane
  // z = x * slope; their normals point up.
  void AddPlane(float size, float slope = 0) {
    const int32_t base = int32_t(vertices.size());
    for (const auto& [x, y] :
         {std::pair{-size, -size}, {size, -size}, {size, size}, {-size, size}}) {
      vertices.push_back({x, y, x * slope, 0});
    }
    AddTriangle(base, base + 1, base + 2);
    AddTriangle(base, base + 2, base + 3);
  }
  void AddTriangle(int32_t a, int32_t b, int32_t c) {
    PTerrainTriangle t;
    t.indices[0] = a;
    t.indices[1] = b;
    t.indices[2] = c;
    candidates.push_back(int32_t(triangles.size()));
    triangles.push_back(t);
  }
  PTerrainQuery Query() {
    return [this](const PVector3&, const PVector3&, PBodyHandle, PTerrainAnswer* answer) {
      ++queries;
      answer->candidates = candidates.data();
      answer->candidateCount = int32_t(candidates.size());
      answer->triangles = triangles.data();
      answer->triangleCount = int32_t(triangles.size());
      answer->vertices = vertices.data();
      answer->vertexCount = int32_t(vertices.size());
    };
  }
};

// A simulator with gravity -9.8 along z, materials 0..5 without bounce and
// friction 1, and `terrain` as its ground (when given).
inline std::unique_ptr<IPhysicsSimulator> MakeTestSimulator(TestTerrain* terrain) {
  auto simulator = CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f));
  for (int32_t m = 0; m < 6; ++m) {
    simulator->SetMaterial(m, 1.0f, 0.0f);
  }
  if (terrain) {
    simulator->SetCustomTerrainTriangleQuery(terrain->Query());
  }
  return simulator;
}

// A box body of full sizes `size` with its inertia, at `position`.
inline PBodyHandle MakeBox(IPhysicsSimulator& simulator, const PVector3& size, float mass,
                           const PVector3& position, int32_t material = 1, PBodyHandle body = 0) {
  if (!body) {
    body = simulator.CreateRigidBody();
  }
  const int32_t geometry = simulator.AddGeometry(body);
  simulator.SetBoxSize(body, geometry, size);
  simulator.SetMaterialIndex(body, geometry, material);
  simulator.UpdateBoundingInfo(body);
  if (mass > 0) {
    simulator.SetInertiaTensor(body, BoxInertiaTensor(size, mass));
  }
  simulator.SetMass(body, mass);
  simulator.SetPos(body, position);
  return body;
}

inline void Steps(IPhysicsSimulator& simulator, int count) {
  for (int i = 0; i < count; ++i) {
    simulator.Advance(1.0f / 150.0f, 1);
  }
}
