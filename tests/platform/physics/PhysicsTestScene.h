// A small terrain and body builders for the physics kit tests.
#pragma once

#include <algorithm>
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

inline float GroundHeight(float x, float y) {
  return 0.4f * std::sin(0.9f * x) * std::cos(0.7f * y) + 0.1f * x;
}

// Bumps over [-12, 12]^2 in squares of 2 units, two triangles each.
inline TestTerrain BumpyGround() {
  TestTerrain terrain;
  constexpr int kSquares = 12;
  constexpr float kSide = 2;
  constexpr float kOrigin = -12;
  for (int row = 0; row <= kSquares; ++row) {
    for (int column = 0; column <= kSquares; ++column) {
      const float x = kOrigin + kSide * float(column), y = kOrigin + kSide * float(row);
      terrain.vertices.push_back({x, y, GroundHeight(x, y), 0});
    }
  }
  for (int row = 0; row < kSquares; ++row) {
    for (int column = 0; column < kSquares; ++column) {
      const int32_t a = row * (kSquares + 1) + column;
      const int32_t b = a + 1, c = a + kSquares + 2, d = a + kSquares + 1;
      terrain.AddTriangle(a, b, c);
      terrain.AddTriangle(a, c, d);
    }
  }
  return terrain;
}

// The bumps answered as the game's grid answers: the triangles listed under
// each square cell that a corner of the box falls in, cell after cell, in one
// buffer that each query writes anew.
class GridQuery {
 public:
  static constexpr float kOrigin = -12;
  static constexpr float kCell = 4;
  static constexpr int kCells = 6;

  explicit GridQuery(TestTerrain* terrain) : m_terrain(terrain), m_lists(kCells * kCells) {
    for (size_t t = 0; t < terrain->triangles.size(); ++t) {
      float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
      for (const int32_t v : terrain->triangles[t].indices) {
        const PVector4& p = terrain->vertices[size_t(v)];
        lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
      }
      for (int column = CellOf(lo[0]); column <= CellOf(hi[0]); ++column) {
        for (int row = CellOf(lo[1]); row <= CellOf(hi[1]); ++row) {
          m_lists[size_t(column * kCells + row)].push_back(int32_t(t));
        }
      }
    }
  }

  // With `vary`, each answer ends with one more candidate, another at each
  // query: one listed before or one that meets no box, so the triangles
  // found stay the same while the candidates never repeat.
  PTerrainQuery Query(bool vary = false) {
    return [this, vary](const PVector3& lo, const PVector3& hi, PBodyHandle,
                        PTerrainAnswer* answer) {
      m_answered.clear();
      int seen[4];
      int seenCount = 0;
      for (const auto& [x, y] : {std::pair{lo.x, lo.y}, {hi.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}}) {
        const int cell = CellOf(x) * kCells + CellOf(y);
        if (std::find(seen, seen + seenCount, cell) == seen + seenCount) {
          seen[seenCount++] = cell;
          const std::vector<int32_t>& list = m_lists[size_t(cell)];
          m_answered.insert(m_answered.end(), list.begin(), list.end());
        }
      }
      if (vary) {
        m_answered.push_back(int32_t(m_queries++ % m_terrain->triangles.size()));
      }
      answer->candidates = m_answered.data();
      answer->candidateCount = int32_t(m_answered.size());
      answer->triangles = m_terrain->triangles.data();
      answer->triangleCount = int32_t(m_terrain->triangles.size());
      answer->vertices = m_terrain->vertices.data();
      answer->vertexCount = int32_t(m_terrain->vertices.size());
    };
  }

 private:
  static int CellOf(float at) {
    return std::clamp(int(std::floor((at - kOrigin) / kCell)), 0, kCells - 1);
  }

  TestTerrain* m_terrain;
  std::vector<std::vector<int32_t>> m_lists;
  std::vector<int32_t> m_answered;
  size_t m_queries = 0;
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
