#include "engine/PBoundingBox.h"

#include <algorithm>
#include <cmath>

#include "engine/Helpers.h"

PMatrix g_ShadowMatrix;

namespace {

constexpr float kMinHalf = 0.001f;
constexpr float kEmptyExtent = 1000000.0f;

// The sides of the centre each corner lies on, in the corners' order (PBoundingBox.h).
constexpr int kCornerSigns[8][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
};

std::array<PVector3, 8> LocalCorners(const PVector3& centre, const PVector3& half) {
  std::array<PVector3, 8> corners;
  for (int i = 0; i < 8; ++i) {
    corners[i] = PVector3(centre.x + float(kCornerSigns[i][0]) * half.x,
                          centre.y + float(kCornerSigns[i][1]) * half.y,
                          centre.z + float(kCornerSigns[i][2]) * half.z);
  }
  return corners;
}

// Whether (x, y, z, 1) * M keeps w at exactly 1, as every rigid placement does.
inline bool KeepsW(const PMatrix& matrix) {
  const auto& m = matrix.m;
  return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

// Vec3TransformCoord written out where boxes are placed every frame; with w
// kept at 1 the divisions by it change no bit and are left out.
inline PVector3 TransformPoint(const PVector3& v, const PMatrix& matrix, bool keepsW) {
  const auto& m = matrix.m;
  const float x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0];
  const float y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1];
  const float z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
  if (keepsW) {
    return {x, y, z};
  }
  const float w = v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + m[3][3];
  return {x / w, y / w, z / w};
}

inline void Grow(PVector3& low, PVector3& high, const PVector3& p) {
  low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
  high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

// The three corners each plane is made from.
constexpr int kPlaneCorners[6][3] = {
    {0, 1, 2}, {1, 5, 6}, {2, 6, 7}, {3, 7, 4}, {0, 4, 5}, {5, 4, 7},
};

// The two triangles covering each face.
constexpr int kFaceTriangles[6][2][3] = {
    {{0, 1, 2}, {0, 2, 3}}, {{1, 5, 6}, {1, 2, 6}}, {{2, 6, 7}, {2, 7, 3}},
    {{3, 4, 7}, {3, 4, 0}}, {{0, 4, 5}, {0, 5, 1}}, {{4, 5, 6}, {4, 6, 7}},
};

}  // namespace

CPBoundingBox::CPBoundingBox(const PVector3& centre, const PVector3& half)
    : m_centre(centre), m_half(half), m_min(centre - half), m_max(centre + half) {}

void CPBoundingBox::Update() {
  m_half.x = std::max(m_half.x, kMinHalf);
  m_half.y = std::max(m_half.y, kMinHalf);
  m_half.z = std::max(m_half.z, kMinHalf);
  if (KeepsW(m_world)) {
    PlaceRigidCorners();
  } else {
    const auto local = LocalCorners(m_centre, m_half);
    for (int i = 0; i < 8; ++i) {
      m_corners[i] = TransformPoint(local[i], m_world, false);
    }
  }
  m_min = m_max = m_corners[0];
  for (const PVector3& c : m_corners) {
    Grow(m_min, m_max, c);
  }
  m_planesStale = true;
}

void CPBoundingBox::PlaceRigidCorners() {
  // Each corner coordinate sums one of two products per local axis (the
  // centre less or plus the half): 18 products instead of 72, each sum in
  // TransformPoint's order, so that every bit stays.
  const auto& m = m_world.m;
  const auto products = [&m](float low, float high, int row, PVector3* lowRow, PVector3* highRow) {
    *lowRow = {low * m[row][0], low * m[row][1], low * m[row][2]};
    *highRow = {high * m[row][0], high * m[row][1], high * m[row][2]};
  };
  PVector3 x0, x1, y0, y1, z0, z1;
  products(m_centre.x - m_half.x, m_centre.x + m_half.x, 0, &x0, &x1);
  products(m_centre.y - m_half.y, m_centre.y + m_half.y, 1, &y0, &y1);
  products(m_centre.z - m_half.z, m_centre.z + m_half.z, 2, &z0, &z1);
  const PVector3 t(m[3][0], m[3][1], m[3][2]);
  const auto corner = [&t](const PVector3& x, const PVector3& y, const PVector3& z) {
    return PVector3(x.x + y.x + z.x + t.x, x.y + y.y + z.y + t.y, x.z + y.z + z.z + t.z);
  };
  // In the corners' order (kCornerSigns).
  m_corners[0] = corner(x0, y0, z0);
  m_corners[1] = corner(x1, y0, z0);
  m_corners[2] = corner(x1, y1, z0);
  m_corners[3] = corner(x0, y1, z0);
  m_corners[4] = corner(x0, y0, z1);
  m_corners[5] = corner(x1, y0, z1);
  m_corners[6] = corner(x1, y1, z1);
  m_corners[7] = corner(x0, y1, z1);
}

void CPBoundingBox::BuildPlanes() const {
  for (int i = 0; i < 6; ++i) {
    const PVector3& p0 = m_corners[kPlaneCorners[i][0]];
    const PVector3 a = m_corners[kPlaneCorners[i][2]] - p0;
    const PVector3 b = m_corners[kPlaneCorners[i][1]] - p0;
    const PVector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    m_planes[i] = PPlane(n.x, n.y, n.z, -(n.x * p0.x + n.y * p0.y + n.z * p0.z));
  }
  m_planesStale = false;
}

bool CPBoundingBox::IntersectRay(const PVector3& origin, const PVector3& direction, float* distance,
                                 PPlane* plane) const {
  const Planes& planes = GetPlanes();
  bool hit = false;
  for (int face = 0; face < 6; ++face) {
    const float t = RayPlaneDistance(origin, direction, planes[face]);
    if (!(t >= 0.0f && t < *distance)) {
      continue;
    }
    const PVector3 point = origin + direction * t;
    for (const auto& triangle : kFaceTriangles[face]) {
      if (PointInTriangle(point, m_corners[triangle[0]], m_corners[triangle[1]],
                          m_corners[triangle[2]])) {
        *distance = t;
        *plane = planes[face];
        hit = true;
        break;
      }
    }
  }
  return hit;
}

void CPAxisBox::FromBoxes(const std::vector<CPBoundingBox>& boxes) {
  min = PVector3(kEmptyExtent, kEmptyExtent, kEmptyExtent);
  max = -min;
  if (boxes.empty()) {
    return;
  }
  for (const CPBoundingBox& box : boxes) {
    min = Vec3Minimize(min, box.GetMin());
    max = Vec3Maximize(max, box.GetMax());
  }
  UpdateCentre();
}

void CPAxisBox::Include(const CPAxisBox& other) {
  min = Vec3Minimize(min, other.min);
  max = Vec3Maximize(max, other.max);
  UpdateCentre();
}

void CPAxisBox::Union(const CPAxisBox& other) {
  min = Vec3Minimize(min, other.min);
  max = Vec3Maximize(max, other.max);
  half = (max - min) * 0.5f;
  centre = min + half;
}

void CPAxisBox::UpdateCentre() {
  centre = (min + max) * 0.5f;
  half = (max - min) * 0.5f;
}

void CPAxisBox::FromBoundingBox(const CPBoundingBox& box) {
  min = box.GetMin();
  max = box.GetMax();
  half = (max - min) * 0.5f;
  centre = min + half;
}

bool CPAxisBox::Contains(const PVector3& point) const {
  return std::fabs(centre.x - point.x) < half.x && std::fabs(centre.y - point.y) < half.y &&
         std::fabs(centre.z - point.z) < half.z;
}

bool CPAxisBox::IntersectsSphere(const PVector3& point, float radius) const {
  const float p[3] = {point.x, point.y, point.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float squared = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (p[i] < lo[i]) {
      squared += (p[i] - lo[i]) * (p[i] - lo[i]);
    } else if (p[i] > hi[i]) {
      squared += (p[i] - hi[i]) * (p[i] - hi[i]);
    }
  }
  return squared <= radius * radius;
}

bool CPAxisBox::IntersectsSegment(const PVector3& start, const PVector3& direction,
                                  float length) const {
  const float h = length * 0.5f;
  const PVector3 d = centre - (start + direction * h);
  const PVector3 a(std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z));
  if (std::fabs(d.x) > half.x + a.x * h || std::fabs(d.y) > half.y + a.y * h ||
      std::fabs(d.z) > half.z + a.z * h) {
    return false;
  }
  if (std::fabs(d.y * direction.z - d.z * direction.y) > half.y * a.z + half.z * a.y) {
    return false;
  }
  if (std::fabs(d.z * direction.x - d.x * direction.z) > half.x * a.z + half.z * a.x) {
    return false;
  }
  return std::fabs(d.x * direction.y - d.y * direction.x) <= half.x * a.y + half.y * a.x;
}

void CPAxisBox::Transform() {
  const bool keepsW = KeepsW(g_ShadowMatrix);
  for (const PVector3& corner : LocalCorners(centre, half)) {
    Grow(min, max, TransformPoint(corner, g_ShadowMatrix, keepsW));
  }
}
