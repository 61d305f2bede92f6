#include "Render/PGroundShadow.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Render/PRenderNode.h"
#include "Render/PRenderObject.h"
#include "Render/PTerrainQuery.h"

namespace {

constexpr float kGrow = 0.1f;
constexpr float kLift = 0.03f;
constexpr float kTiny = 1e-30f;

PVector2 Add(const PVector2& a, const PVector2& b) {
  return {a.x + b.x, a.y + b.y};
}
PVector2 Sub(const PVector2& a, const PVector2& b) {
  return {a.x - b.x, a.y - b.y};
}
PVector2 Scale(const PVector2& a, float s) {
  return {a.x * s, a.y * s};
}
float Dot(const PVector2& a, const PVector2& b) {
  return a.x * b.x + a.y * b.y;
}

// The frame whose rows are the two edges, placed at the origin: maps (u, v)
// to origin + u e1 + v e2.
struct Frame {
  PVector2 origin, e1, e2;
  float det = 0;

  Frame(const PVector2& o, const PVector2& a, const PVector2& b)
      : origin(o), e1(a), e2(b), det(a.x * b.y - a.y * b.x) {}
  bool Invertible() const { return det != 0.0f; }
  PVector2 ToFrame(const PVector2& p) const {
    const PVector2 d = Sub(p, origin);
    return {(d.x * e2.y - d.y * e2.x) / det, (e1.x * d.y - e1.y * d.x) / det};
  }
  PVector2 FromFrame(float u, float v) const {
    return Add(origin, Add(Scale(e1, u), Scale(e2, v)));
  }
};

}  // namespace

void FitShadowQuad(PVector2* origin, PVector2* edge1, PVector2* edge2, const PVector2& point) {
  const Frame frame(*origin, *edge1, *edge2);
  if (frame.Invertible()) {
    float uMin = 0, uMax = 1, vMin = 0, vMax = 1;
    for (const PVector2& corner : {point, Add(point, *edge1), Add(point, *edge2)}) {
      const PVector2 uv = frame.ToFrame(corner);
      uMin = std::min(uMin, uv.x);
      uMax = std::max(uMax, uv.x);
      vMin = std::min(vMin, uv.y);
      vMax = std::max(vMax, uv.y);
    }
    *origin = frame.FromFrame(uMin, vMin);
    *edge1 = Sub(frame.FromFrame(uMax, vMin), *origin);
    *edge2 = Sub(frame.FromFrame(uMin, vMax), *origin);
    return;
  }
  if (Dot(*edge1, *edge1) <= kTiny) {
    *edge1 = Sub(point, *origin);
    return;
  }
  if (Dot(*edge2, *edge2) <= kTiny) {
    *edge2 = Sub(point, *origin);
    return;
  }
  // Parallel edges: the first edge grows to cover the second, and the second
  // reaches out to the copy.
  const float t = Dot(*edge1, *edge2) / Dot(*edge1, *edge1);
  PVector2 reference = point;
  if (t < 0) {
    const PVector2 back = Scale(*edge1, t);
    *origin = Add(*origin, back);
    reference = Add(point, back);
    *edge1 = Scale(*edge1, 1 - t);
  } else if (t > 1) {
    *edge1 = *edge2;
  }
  *edge2 = Sub(reference, *origin);
}

void FillGroundShadow(CPRenderNode* shadow, const PVector2& origin, const PVector2& point,
                      const PVector2& edge1, const PVector2& edge2, const CPObject* physicData,
                      const CPTerrainQuery& terrain) {
  auto* mesh = shadow ? dynamic_cast<CPRenderObject*>(shadow->GetRenderObject()) : nullptr;
  if (!mesh) {
    return;
  }
  PVector2 o = origin, e1 = edge1, e2 = edge2;
  FitShadowQuad(&o, &e1, &e2, point);
  const Frame frame(o, e1, e2);
  if (!frame.Invertible()) {
    return;
  }
  auto& vertices = mesh->GetLocalVertices();
  auto& indices = mesh->GetIndices();
  vertices.clear();
  indices.clear();
  mesh->GetWorldVertices().clear();
  // The valid triangles in the order found; a repeat of a corner set already
  // found (in any order of its corners) is dropped. Repeats are found by
  // sorting, not by searching every earlier one: a car stands on hundreds.
  // The sort moves the sets themselves with their places, not places that
  // lead to them. The lists are kept from call to call: every car's shadow
  // is remade each frame.
  struct Keyed {
    int32_t low, middle, high;
    uint32_t place;
  };
  static thread_local std::vector<std::array<int32_t, 3>> found;
  static thread_local std::vector<Keyed> byKey;
  static thread_local std::vector<uint8_t> repeat;
  found.clear();
  byKey.clear();
  const size_t triangleCount = terrain.GetTerrainTriangleCount();
  const size_t vertexCount = terrain.GetTerrainVertexCount();
  for (const int32_t triangle : terrain.GetTrianglesUnder(physicData)) {
    if (triangle < 0 || size_t(triangle) >= triangleCount) {
      continue;
    }
    const std::array<int32_t, 3> corners = terrain.GetTerrainTriangle(size_t(triangle));
    if (std::any_of(corners.begin(), corners.end(),
                    [&](int32_t c) { return c < 0 || size_t(c) >= vertexCount; })) {
      continue;
    }
    // The corners in ascending order, by three exchanges.
    std::array<int32_t, 3> key = corners;
    if (key[0] > key[1]) {
      std::swap(key[0], key[1]);
    }
    if (key[1] > key[2]) {
      std::swap(key[1], key[2]);
    }
    if (key[0] > key[1]) {
      std::swap(key[0], key[1]);
    }
    byKey.push_back({key[0], key[1], key[2], uint32_t(found.size())});
    found.push_back(corners);
  }
  const auto sameSet = [](const Keyed& a, const Keyed& b) {
    return a.low == b.low && a.middle == b.middle && a.high == b.high;
  };
  // By corner set, and within one set in the order found.
  std::sort(byKey.begin(), byKey.end(), [](const Keyed& a, const Keyed& b) {
    if (a.low != b.low) {
      return a.low < b.low;
    }
    if (a.middle != b.middle) {
      return a.middle < b.middle;
    }
    if (a.high != b.high) {
      return a.high < b.high;
    }
    return a.place < b.place;
  });
  repeat.assign(found.size(), 0);
  for (size_t i = 1; i < byKey.size(); ++i) {
    repeat[byKey[i].place] = sameSet(byKey[i], byKey[i - 1]) ? 1 : 0;
  }
  vertices.reserve(found.size() * 3);
  indices.reserve(found.size() * 3);
  for (size_t i = 0; i < found.size(); ++i) {
    if (repeat[i]) {
      continue;
    }
    for (int32_t c : found[i]) {
      const PVector3 p = terrain.GetTerrainVertex(size_t(c));
      CPVertex v;
      v.x = p.x;
      v.y = p.y;
      v.z = p.z + kLift;
      v.nz = 1;
      v.diffuse = 0xFFFFFFFF;
      const PVector2 uv = frame.ToFrame(PVector2(p.x, p.y));
      v.tu0 = uv.x;
      v.tv0 = uv.y;
      indices.push_back(uint16_t(vertices.size()));
      vertices.push_back(v);
    }
  }
  mesh->GetWorldVertices() = vertices;
}

void BuildGroundShadow(CPRenderNode* shadow, const PMatrix& world, const CPObject* physicData,
                       const CPTerrainQuery& terrain) {
  if (!shadow) {
    return;
  }
  const PVector3 half = shadow->GetBoundingBox().GetHalf();
  const float x = half.x, y = half.y, z = -half.z, d = kGrow;
  const PVector3 corners[4] = {
      {-x - d, -y - d, z}, {x + d, -y - d, z}, {-x - d, d - y, z}, {-x - d, y - d, z}};
  PVector2 c[4];
  for (int i = 0; i < 4; ++i) {
    const PVector3 p = Vec3TransformCoord(corners[i], world);
    c[i] = PVector2(p.x, p.y);
  }
  FillGroundShadow(shadow, c[0], c[3], Sub(c[1], c[0]), Sub(c[2], c[0]), physicData, terrain);
}
