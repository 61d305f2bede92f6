// The two box types of scene objects: CPBoundingBox, an oriented box (a local
// box placed in the world by a matrix, with its world corners, face planes and
// enclosing extent), and CPAxisBox, a plain axis-aligned box with a cached
// centre and half extents. Culling, ray tests and proximity tests use them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Math3D.h"
#include "platform/MathLanes.h"

// The level's planar-shadow matrix: flattens geometry along the sun light onto
// the ground. Made by the level loader; identity until then. CPAxisBox::Transform
// grows boxes by it.
extern PMatrix g_ShadowMatrix;

class CPBoundingBox {
 public:
  // The corners in world space, in this order of the local box: 0 (-x -y -z),
  // 1 (+x -y -z), 2 (+x +y -z), 3 (-x +y -z), 4 (-x -y +z), 5 (+x -y +z),
  // 6 (+x +y +z), 7 (-x +y +z).
  using Corners = std::array<PVector3, 8>;
  // Face planes with outward normals (not normalised), in the order bottom
  // (-z), +x, +y, -x, -y, top (+z).
  using Planes = std::array<PPlane, 6>;

  // A point at the origin (Update makes it the smallest box).
  CPBoundingBox() : CPBoundingBox(PVector3(0, 0, 0), PVector3(0, 0, 0)) {}
  // min and max are centre -/+ half; the local matrix is the identity.
  // Corners and planes exist only after Update (all zero before).
  CPBoundingBox(const PVector3& centre, const PVector3& half);
  CPBoundingBox(const CPBoundingBox& other);
  CPBoundingBox& operator=(const CPBoundingBox& other);
  CPBoundingBox(CPBoundingBox&&) noexcept = default;
  CPBoundingBox& operator=(CPBoundingBox&&) noexcept = default;
  ~CPBoundingBox() = default;

  // Raises half extents below 0.001 to 0.001 (in place), then recomputes the
  // world corners and min and max with the box placed by `world` (the owner
  // passes its local matrix times its own world matrix). Neither the matrix
  // nor the planes are kept: a level holds boxes by the ten thousand, and few
  // are ever reached by a ray.
  void Update(const PMatrix& world);
  // The same keeping no corners (any kept are let go): for an object's own
  // box, which its owner places again every move and whose corners
  // GetCornersPlacedBy makes on demand from the owner's world matrix.
  void UpdateExtent(const PMatrix& world);
  // The world corners of a box last updated (either way) by
  // PlacedBy(ownerWorld), made again to the bit; all zero before any update.
  Corners GetCornersPlacedBy(const PMatrix& ownerWorld) const;

  // Tests the six faces from outside: a face hit at t >= 0 and below
  // *distance shortens *distance to t and copies the face's plane to *plane.
  // True when any face was hit. A ray that starts inside the box hits nothing;
  // among hits at the same distance the first face wins.
  bool IntersectRay(const PVector3& origin, const PVector3& direction, float* distance,
                    PPlane* plane) const;
  // The same with the planes GetPlanes gave, for a caller that reads them too.
  bool IntersectRay(const Planes& planes, const PVector3& origin, const PVector3& direction,
                    float* distance, PPlane* plane) const;

  const PVector3& GetCentre() const { return m_extent.centre; }
  const PVector3& GetHalf() const { return m_extent.half; }
  Corners GetCorners() const;
  // Made from the corners at each call; outward also when the box was
  // placed by a mirroring matrix.
  Planes GetPlanes() const;
  // Whether the point lies on or inside the plane of every face GetPlanes
  // gives, found to the bit without making them; false in the return (not
  // answered) for a box with corners of its own (a turned one) or a point or
  // extent that is not finite, which the planes must answer.
  bool ContainsWithoutPlanes(const PVector3& point, bool* inside) const;
  const PVector3& GetMin() const { return m_extent.min; }
  const PVector3& GetMax() const { return m_extent.max; }
  // Min and max in lanes x, y and z, each in one load for the ray tests; the
  // fourth lane holds the float that follows (not part of the extent).
  PLanes GetMinLanes() const { return LanesAt<offsetof(Extent, min)>(m_extent); }
  PLanes GetMaxLanes() const { return LanesAt<offsetof(Extent, max)>(m_extent); }
  // Placement relative to the owner: the owner updates the box with the
  // local matrix times its own world matrix.
  const PMatrix& GetLocalMatrix() const;
  void SetLocalMatrix(const PMatrix& local);
  // The local matrix equals the identity: the owner places the box by its own
  // world matrix alone.
  bool IsLocalIdentity() const { return m_localIsIdentity; }
  // The world matrix the box is placed by under an owner placed by
  // `ownerWorld`: the owner's own for an identity local matrix, else the
  // product.
  PMatrix PlacedBy(const PMatrix& ownerWorld) const {
    return m_localIsIdentity ? ownerWorld : GetLocalMatrix() * ownerWorld;
  }

 private:
  // min and max lead, followed by more floats: each is read in one load of
  // four lanes that stays within the struct.
  struct Extent {
    PVector3 min;
    PVector3 max;
    PVector3 centre;
    PVector3 half;
  };

  // Raises the half extents, places the corners by `world` into `placed` and
  // sets min and max from them.
  void Place(const PMatrix& world, PLanes (&placed)[8]);

  Extent m_extent;
  bool m_localIsIdentity = true;
  bool m_placed = false;
  // The world corners where they are not min and max taken by each corner's
  // sides, to the bit (a turned box); null for an unturned box, as for the
  // ground's ten thousand. Kept once made: a box turned once turns again.
  std::unique_ptr<Corners> m_corners;
  // The local matrix, shared by copies; null while it is exactly the
  // identity, as for almost every box.
  std::shared_ptr<const PMatrix> m_local;
};

struct CPAxisBox {
  PVector3 min;
  PVector3 max;
  PVector3 half;
  PVector3 centre;

  // Fits min and max around every box's min and max, then UpdateCentre. An
  // empty list gives the inverted box (min 1000000, max -1000000) and leaves
  // centre and half as they were.
  void FromBoxes(const std::vector<CPBoundingBox>& boxes);
  // Grows min and max to cover the other box, then UpdateCentre.
  void Include(const CPAxisBox& other);
  // The same growth; half = (max - min) / 2, centre = min + half.
  void Union(const CPAxisBox& other);
  // Min and max in lanes x, y and z, each in one load; the fourth lane holds
  // the float that follows in the box (not part of the extent).
  PLanes MinLanes() const { return LanesAt<offsetof(CPAxisBox, min)>(*this); }
  PLanes MaxLanes() const { return LanesAt<offsetof(CPAxisBox, max)>(*this); }
  // Union's growth alone, for a merge of many boxes that ends with
  // SplitAsUnion (half and centre are not valid in between): min and max
  // read and written in lanes, min's fourth landing on max.x, which max's
  // store then writes.
  void Grow(const CPAxisBox& other) {
    const PLanes low = MinLanes(), high = MaxLanes();
    const PLanes otherLow = other.MinLanes(), otherHigh = other.MaxLanes();
    StoreLanesAt<offsetof(CPAxisBox, min), sizeof(PLanes)>(*this, otherLow < low ? otherLow : low);
    StoreLanesAt<offsetof(CPAxisBox, max), sizeof(PVector3)>(*this,
                                                             high < otherHigh ? otherHigh : high);
  }
  // Half and centre as Union leaves them: half = (max - min) / 2, centre =
  // min + half (UpdateCentre rounds the centre another way).
  void SplitAsUnion() {
    half = (max - min) * 0.5f;
    centre = min + half;
  }
  // centre = (min + max) / 2, half = (max - min) / 2.
  void UpdateCentre();
  // The oriented box's world extent.
  void FromBoundingBox(const CPBoundingBox& box);
  // Strictly inside on every axis: a point on a face is outside.
  bool Contains(const PVector3& point) const;
  // The squared distance from the point to the box is at most radius squared.
  bool IntersectsSphere(const PVector3& point, float radius) const;
  // Separating-axis test of the segment from start to start + length * direction.
  bool IntersectsSegment(const PVector3& start, const PVector3& direction, float length) const;
  // Grows min and max by the eight corners of the box projected with
  // g_ShadowMatrix, so the box covers the object and its planar shadow. Centre
  // and half are left as they were.
  void Transform();
};
