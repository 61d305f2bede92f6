#include "engine/PBoundingBox.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/Helpers.h"
#include "platform/MathLanes.h"

PMatrix g_ShadowMatrix;

namespace {

constexpr float kMinHalf = 0.001f;
constexpr float kEmptyExtent = 1000000.0f;
constexpr PMatrix kIdentity;

// Whether (x, y, z, 1) * M keeps w at exactly 1, as every rigid placement does.
inline bool KeepsW(const PMatrix& matrix) {
  const auto& m = matrix.m;
  return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

// GrowLanes over eight corners in their order, unrolled.
template <size_t... kCorner>
[[gnu::always_inline]] inline void GrowOverCorners(PLanes& low, PLanes& high,
                                                   const PLanes (&corners)[8],
                                                   std::index_sequence<kCorner...>) {
  (GrowLanes(low, high, corners[kCorner]), ...);
}

// The corners of the box (centre, half) through the matrix, in the corners'
// order (PBoundingBox.h), each as Vec3TransformCoord gives it in lanes x, y
// and z. Every coordinate sums one of two products per local axis (the centre
// less or plus the half), so the products are made once, a matrix row at a
// time, and every sum keeps Vec3TransformCoord's order and bits. With w kept
// at 1 the divisions by it change no bit and are left out.
template <bool kKeepsW>
[[gnu::always_inline]] inline void PlaceCorners(const PVector3& centre, const PVector3& half,
                                                const PMatrix& matrix, PLanes (&corners)[8]) {
  const PLanes rowX = RowOf(matrix, 0), rowY = RowOf(matrix, 1), rowZ = RowOf(matrix, 2);
  const PLanes t = RowOf(matrix, 3);
  const PLanes x0 = (centre.x - half.x) * rowX, x1 = (centre.x + half.x) * rowX;
  const PLanes y0 = (centre.y - half.y) * rowY, y1 = (centre.y + half.y) * rowY;
  const PLanes z0 = (centre.z - half.z) * rowZ, z1 = (centre.z + half.z) * rowZ;
  const auto corner = [&t](const PLanes& x, const PLanes& y, const PLanes& z) {
    const PLanes p = x + y + z + t;
    if constexpr (kKeepsW) {
      return p;
    }
    return p / p[3];
  };
  corners[0] = corner(x0, y0, z0);
  corners[1] = corner(x1, y0, z0);
  corners[2] = corner(x1, y1, z0);
  corners[3] = corner(x0, y1, z0);
  corners[4] = corner(x0, y0, z1);
  corners[5] = corner(x1, y0, z1);
  corners[6] = corner(x1, y1, z1);
  corners[7] = corner(x0, y1, z1);
}

// Inlined into its two callers: the corners stay in registers.
[[gnu::always_inline]] inline void PlaceCorners(const PVector3& centre, const PVector3& half,
                                                const PMatrix& matrix, PLanes (&corners)[8]) {
  if (KeepsW(matrix)) {
    PlaceCorners<true>(centre, half, matrix, corners);
  } else {
    PlaceCorners<false>(centre, half, matrix, corners);
  }
}

// An axis box's rows written whole, four floats at once, in the order they
// are laid out: each store's overflow is the next row's x, which the next
// store overwrites, and the last row, the centre, is stored as three.
void StoreRows(CPAxisBox& box, const PLanes& min, const PLanes& max, const PLanes& half,
               const PLanes& centre) {
  static_assert(offsetof(CPAxisBox, max) == 12 && offsetof(CPAxisBox, half) == 24 &&
                offsetof(CPAxisBox, centre) == 36);
  StoreLanesAt<offsetof(CPAxisBox, min), sizeof(PLanes)>(box, min);
  StoreLanesAt<offsetof(CPAxisBox, max), sizeof(PLanes)>(box, max);
  StoreLanesAt<offsetof(CPAxisBox, half), sizeof(PLanes)>(box, half);
  StoreLanesAt<offsetof(CPAxisBox, centre), sizeof(PVector3)>(box, centre);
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
    : m_extent{centre - half, centre + half, centre, half} {}

CPBoundingBox::CPBoundingBox(const CPBoundingBox& other)
    : m_extent(other.m_extent),
      m_localIsIdentity(other.m_localIsIdentity),
      m_placed(other.m_placed),
      m_corners(other.m_corners ? std::make_unique<Corners>(*other.m_corners) : nullptr),
      m_local(other.m_local) {}

CPBoundingBox& CPBoundingBox::operator=(const CPBoundingBox& other) {
  if (this != &other) {
    *this = CPBoundingBox(other);
  }
  return *this;
}

CPBoundingBox::Corners CPBoundingBox::GetCorners() const {
  if (m_corners) {
    return *m_corners;
  }
  if (!m_placed) {
    return {};
  }
  const PVector3& lo = m_extent.min;
  const PVector3& hi = m_extent.max;
  return {PVector3(lo.x, lo.y, lo.z), PVector3(hi.x, lo.y, lo.z), PVector3(hi.x, hi.y, lo.z),
          PVector3(lo.x, hi.y, lo.z), PVector3(lo.x, lo.y, hi.z), PVector3(hi.x, lo.y, hi.z),
          PVector3(hi.x, hi.y, hi.z), PVector3(lo.x, hi.y, hi.z)};
}

const PMatrix& CPBoundingBox::GetLocalMatrix() const {
  return m_local ? *m_local : kIdentity;
}

void CPBoundingBox::SetLocalMatrix(const PMatrix& local) {
  // Compared by bits, so that a matrix with a negative zero is kept as given.
  if (std::memcmp(&local, &kIdentity, sizeof(PMatrix)) == 0) {
    m_local.reset();
  } else {
    m_local = std::make_shared<const PMatrix>(local);
  }
  m_localIsIdentity = local == kIdentity;
}

void CPBoundingBox::Update(const PMatrix& world) {
  PLanes placed[8];
  Place(world, placed);
  if (!m_corners) {
    const Corners fromExtent = GetCorners();
    for (size_t i = 0; i < 8; ++i) {
      const PVector3 corner = PointOf(placed[i]);
      if (std::memcmp(&corner, &fromExtent[i], sizeof(PVector3)) != 0) {
        m_corners = std::make_unique<Corners>();
        break;
      }
    }
  }
  if (m_corners) {
    // A corner's lanes in one store each: all but the last write four bytes
    // beyond the corner, which the next corner's store overwrites.
    Corners& out = *m_corners;
    static_assert(sizeof(PVector3) == 12 && sizeof(Corners) == 8 * 12);
    [&]<size_t... kCorner>(std::index_sequence<kCorner...>) {
      (StoreLanesAt<12 * kCorner, sizeof(PLanes)>(out, placed[kCorner]), ...);
    }
    (std::make_index_sequence<7>());
    StoreLanesAt<12 * 7, sizeof(PVector3)>(out, placed[7]);
  }
}

void CPBoundingBox::Place(const PMatrix& world, PLanes (&placed)[8]) {
  PVector3& half = m_extent.half;
  half.x = std::max(half.x, kMinHalf);
  half.y = std::max(half.y, kMinHalf);
  half.z = std::max(half.z, kMinHalf);
  PlaceCorners(m_extent.centre, half, world, placed);
  PLanes low = placed[0];
  PLanes high = low;
  GrowOverCorners(low, high, placed, std::make_index_sequence<8>());
  m_extent.min = PointOf(low);
  m_extent.max = PointOf(high);
  m_placed = true;
}

void CPBoundingBox::UpdateExtent(const PMatrix& world) {
  m_corners.reset();
  if (KeepsW(world)) {
    // A corner's coordinate is ((x + y) + z) + t with x, y and z each one
    // of two products, and a rounded sum never falls as an addend grows: the
    // least of the eight is the sum of the lesser products, the greatest of
    // the greater. That is the value Place's walk over the corners keeps,
    // and its bits unless it is a zero (whose sign the corner the walk met
    // first decides) or a product or sum is not finite.
    PVector3& half = m_extent.half;
    const PVector3& centre = m_extent.centre;
    half.x = std::max(half.x, kMinHalf);
    half.y = std::max(half.y, kMinHalf);
    half.z = std::max(half.z, kMinHalf);
    const PLanes rowX = RowOf(world, 0), rowY = RowOf(world, 1), rowZ = RowOf(world, 2);
    const PLanes t = RowOf(world, 3);
    const PLanes x0 = (centre.x - half.x) * rowX, x1 = (centre.x + half.x) * rowX;
    const PLanes y0 = (centre.y - half.y) * rowY, y1 = (centre.y + half.y) * rowY;
    const PLanes z0 = (centre.z - half.z) * rowZ, z1 = (centre.z + half.z) * rowZ;
    const PLanes low = LaneMin(x0, x1) + LaneMin(y0, y1) + LaneMin(z0, z1) + t;
    const PLanes high = LaneMax(x0, x1) + LaneMax(y0, y1) + LaneMax(z0, z1) + t;
    // Not finite when any addend is not (or the sum overflows).
    const PLanes sum = x0 + x1 + y0 + y1 + z0 + z1 + t;
    constexpr PLanes kZero = {0, 0, 0, 0};
    // The fourth lane (w) is not part of the extent.
    if (AllLanes(((sum - sum == kZero) & (low != kZero) & (high != kZero)) |
                 PLaneMask{0, 0, 0, -1})) {
      m_extent.min = PointOf(low);
      m_extent.max = PointOf(high);
      m_placed = true;
      return;
    }
  }
  PLanes placed[8];
  Place(world, placed);
}

CPBoundingBox::Corners CPBoundingBox::GetCornersPlacedBy(const PMatrix& ownerWorld) const {
  if (!m_placed) {
    return {};
  }
  PLanes placed[8];
  PlaceCorners(m_extent.centre, m_extent.half, PlacedBy(ownerWorld), placed);
  Corners corners;
  for (size_t i = 0; i < 8; ++i) {
    corners[i] = PointOf(placed[i]);
  }
  return corners;
}

CPBoundingBox::Planes CPBoundingBox::GetPlanes() const {
  const Corners corners = GetCorners();
  Planes planes;
  for (int i = 0; i < 6; ++i) {
    const PVector3& p0 = corners[kPlaneCorners[i][0]];
    const PVector3 a = corners[kPlaneCorners[i][2]] - p0;
    const PVector3 b = corners[kPlaneCorners[i][1]] - p0;
    const PVector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    planes[i] = PPlane(n.x, n.y, n.z, -(n.x * p0.x + n.y * p0.y + n.z * p0.z));
  }
  // A mirroring matrix turns the corners' order inside out, and with it
  // every normal: the bottom's then points towards the top corners.
  const PVector3 up = corners[4] - corners[0];
  if (planes[0].a * up.x + planes[0].b * up.y + planes[0].c * up.z > 0) {
    for (PPlane& plane : planes) {
      plane = PPlane(-plane.a, -plane.b, -plane.c, -plane.d);
    }
  }
  return planes;
}

bool CPBoundingBox::ContainsWithoutPlanes(const PVector3& point, bool* inside) const {
  if (m_corners) {
    return false;
  }
  if (!m_placed) {
    // All-zero corners give all-zero planes, which hold every point.
    *inside = true;
    return true;
  }
  const PVector3& lo = m_extent.min;
  const PVector3& hi = m_extent.max;
  const PVector3 edge = hi - lo;
  if (!std::isfinite(point.x + point.y + point.z + lo.x + lo.y + lo.z + hi.x + hi.y + hi.z +
                     edge.x + edge.y + edge.z)) {
    return false;
  }
  // Each face's plane from min and max corners has one normal component,
  // the product of the other two edges (outwards), and an offset of minus
  // that product times the face's coordinate; its other terms are zeros.
  // So a point is beyond a face exactly when its rounded product passes the
  // face's.
  const float yz = edge.y * edge.z;
  const float xz = edge.x * edge.z;
  const float xy = edge.x * edge.y;
  *inside = !(xy * point.z < xy * lo.z || yz * point.x > yz * hi.x || xz * point.y > xz * hi.y ||
              yz * point.x < yz * lo.x || xz * point.y < xz * lo.y || xy * point.z > xy * hi.z);
  return true;
}

bool CPBoundingBox::IntersectRay(const PVector3& origin, const PVector3& direction, float* distance,
                                 PPlane* plane) const {
  return IntersectRay(GetPlanes(), origin, direction, distance, plane);
}

bool CPBoundingBox::IntersectRay(const Planes& planes, const PVector3& origin,
                                 const PVector3& direction, float* distance, PPlane* plane) const {
  const Corners corners = GetCorners();
  bool hit = false;
  for (int face = 0; face < 6; ++face) {
    const float t = RayPlaneDistance(origin, direction, planes[face]);
    if (!(t >= 0.0f && t < *distance)) {
      continue;
    }
    const PVector3 point = origin + direction * t;
    for (const auto& triangle : kFaceTriangles[face]) {
      if (PointInTriangle(point, corners[triangle[0]], corners[triangle[1]],
                          corners[triangle[2]])) {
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
  // Every parent's update unites each child's two boxes: in lanes, one minps
  // and one maxps where Vec3Minimize and Vec3Maximize make three of each.
  const PLanes otherLow = other.MinLanes();
  const PLanes otherHigh = other.MaxLanes();
  PLanes low = MinLanes();
  PLanes high = MaxLanes();
  low = otherLow < low ? otherLow : low;
  high = high < otherHigh ? otherHigh : high;
  const PLanes halfLanes = (high - low) * 0.5f;
  StoreRows(*this, low, high, halfLanes, low + halfLanes);
}

void CPAxisBox::UpdateCentre() {
  const PLanes low = MinLanes();
  const PLanes high = MaxLanes();
  StoreRows(*this, low, high, (high - low) * 0.5f, (low + high) * 0.5f);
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
  // Each axis's gap to the box, 0 within it (adding +0 changes no sum),
  // straight from the fields: a blast's query tests dozens of boxes.
  const auto gap = [](float p, float lo, float hi) {
    return p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
  };
  const float x = gap(point.x, min.x, max.x);
  const float y = gap(point.y, min.y, max.y);
  const float z = gap(point.z, min.z, max.z);
  return 0.0f + x * x + y * y + z * z <= radius * radius;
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
  PLanes placed[8];
  PlaceCorners(centre, half, g_ShadowMatrix, placed);
  PLanes low = LanesOf(min);
  PLanes high = LanesOf(max);
  GrowOverCorners(low, high, placed, std::make_index_sequence<8>());
  min = PointOf(low);
  max = PointOf(high);
}
