#include "engine/PBoundingBox.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

void ExpectVec(const PVector3& actual, const PVector3& expected, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

CPBoundingBox UnitBox(const PMatrix& world = PMatrix()) {
  CPBoundingBox box(PVector3(0, 0, 0), PVector3(1, 1, 1));
  box.Update(world);
  return box;
}

float Eval(const PPlane& p, const PVector3& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// Random floats for the extent tests: mostly ordinary ones in [-50, 50), a
// special one now and then.
class MostlyOrdinary {
 public:
  MostlyOrdinary(uint32_t seed, const std::array<float, 10>& specials)
      : m_random(seed), m_specials(specials) {}
  float Ordinary() { return m_spread(m_random); }
  float operator()() {
    const int p = m_pick(m_random);
    return p < int(m_specials.size()) && m_pick(m_random) < 3 ? m_specials[size_t(p)] : Ordinary();
  }

 private:
  std::mt19937 m_random;
  std::uniform_real_distribution<float> m_spread{-50, 50};
  std::uniform_int_distribution<int> m_pick{0, 15};
  std::array<float, 10> m_specials;
};

}  // namespace

TEST(BoundingBox, UpdateRaisesFlatHalfExtents) {
  CPBoundingBox box(PVector3(0, 0, 0), PVector3(0, 2, 0));
  box.Update(PMatrix());
  ExpectVec(box.GetHalf(), PVector3(0.001f, 2, 0.001f));
  ExpectVec(box.GetMin(), PVector3(-0.001f, -2, -0.001f));
  ExpectVec(box.GetMax(), PVector3(0.001f, 2, 0.001f));
}

TEST(BoundingBox, PlanesPointOutOfTheUnitBox) {
  const CPBoundingBox box = UnitBox();
  EXPECT_EQ(box.GetPlanes()[0], PPlane(0, 0, -4, -4));
  // Each face's plane, in order bottom, +x, +y, -x, -y, top, is positive just
  // outside that face and negative at the centre.
  const PVector3 outside[6] = {{0, 0, -2}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}, {0, 0, 2}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_GT(Eval(box.GetPlanes()[i], outside[i]), 0) << "plane " << i;
    EXPECT_LT(Eval(box.GetPlanes()[i], PVector3(0, 0, 0)), 0) << "plane " << i;
  }
  ExpectVec(box.GetCorners()[0], PVector3(-1, -1, -1));
  ExpectVec(box.GetCorners()[6], PVector3(1, 1, 1));
}

TEST(BoundingBox, WorldMatrixPlacesCornersAndExtent) {
  // A 2 x 4 x 6 box turned a quarter about z and moved to (10, 0, 5).
  CPBoundingBox box(PVector3(0, 0, 0), PVector3(1, 2, 3));
  box.Update(MatrixRotationZ(kPi / 2) * MatrixTranslation(10, 0, 5));
  ExpectVec(box.GetMin(), PVector3(8, -1, 2));
  ExpectVec(box.GetMax(), PVector3(12, 1, 8));
  // Corner 1 (+x -y -z) = (1, -2, -3) turned to (2, 1, -3), then moved.
  ExpectVec(box.GetCorners()[1], PVector3(12, 1, 2));
}

// Every corner is exactly the local corner through the world matrix, for
// rigid placements (placed from shared products) and projective ones alike,
// unturned boxes (read back from their extent) and turned ones, in a box
// placed there at once, one placed there after a turn, their copies, and one
// that keeps only its extent, its corners made again from the matrix.
TEST(BoundingBox, CornersAreTheLocalCornersThroughTheWorldMatrixToTheBit) {
  PMatrix projective = MatrixTranslation(0.5f, -2, 1);
  projective.m[0][3] = 0.1f;
  projective.m[2][3] = -0.05f;
  const struct {
    const char* name;
    PVector3 centre, half;
    PMatrix world;
  } cases[] = {
      {"turned and moved",
       {0.3f, -1.7f, 0.25f},
       {1.1f, 0.4f, 2.3f},
       MatrixRotationYawPitchRoll(0.7f, -0.3f, 1.9f) * MatrixTranslation(123.4f, -56.7f, 8.9f)},
      {"scaled",
       {-5, 2, 0.5f},
       {0.001f, 3, 7},
       MatrixScaling(1.5f, 0.25f, 3) * MatrixRotationZ(2.2f)},
      {"projective", {1, 1, 1}, {0.5f, 0.5f, 0.5f}, projective},
      {"moved only",
       {0.3f, -1.7f, 0.25f},
       {1.1f, 0.4f, 2.3f},
       MatrixTranslation(123.4f, -56.7f, 8.9f)},
      {"a side on zero, moved by a negative zero",
       {1, -0.5f, 0},
       {1, 1, 2},
       MatrixTranslation(-0.0f, 0, -0.0f)},
      {"not placed", {1, 2, 3}, {1, 1, 1}, PMatrix()},
      {"stretched", {-5, 2, 0.5f}, {0.001f, 3, 7}, MatrixScaling(1.5f, 0.25f, 3)},
      {"mirrored", {2, 1, 0}, {1, 2, 3}, MatrixScaling(-1, 1, 1)},
      {"a quarter turn", {2, 1, 0}, {1, 2, 3}, MatrixRotationZ(kPi / 2)},
  };
  // The sides of the centre each corner lies on, in the corners' order.
  constexpr int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool placed = std::strcmp(c.name, "not placed") != 0;
    CPBoundingBox box(c.centre, c.half);
    CPBoundingBox afterTurn(c.centre, c.half);
    afterTurn.Update(MatrixRotationYawPitchRoll(0.2f, 0.4f, 0.6f));
    if (placed) {
      box.Update(c.world);
      afterTurn.Update(c.world);
    }
    const CPBoundingBox copy = box;
    CPBoundingBox assigned;
    assigned = afterTurn;
    // An owner's own box keeps no corners: they are made again from the
    // owner's matrix, and its extent is the kept box's.
    CPBoundingBox own(c.centre, c.half);
    if (placed) {
      own.Update(MatrixRotationYawPitchRoll(0.2f, 0.4f, 0.6f));
      own.UpdateExtent(c.world);
      EXPECT_EQ(std::memcmp(&own.GetMin(), &box.GetMin(), sizeof(PVector3)), 0);
      EXPECT_EQ(std::memcmp(&own.GetMax(), &box.GetMax(), sizeof(PVector3)), 0);
    }
    const CPBoundingBox* const reads[] = {&box, &copy, &afterTurn, &assigned};
    const size_t kept = placed ? std::size(reads) : 2;
    for (size_t r = 0; r <= kept; ++r) {
      const CPBoundingBox::Corners corners =
          r < kept ? reads[r]->GetCorners() : own.GetCornersPlacedBy(c.world);
      for (size_t i = 0; i < 8; ++i) {
        const PVector3 local(c.centre.x + float(kSigns[i][0]) * c.half.x,
                             c.centre.y + float(kSigns[i][1]) * c.half.y,
                             c.centre.z + float(kSigns[i][2]) * c.half.z);
        const PVector3 expected = placed ? Vec3TransformCoord(local, c.world) : PVector3(0, 0, 0);
        EXPECT_EQ(std::memcmp(&corners[i], &expected, sizeof(PVector3)), 0)
            << "read " << r << ", corner " << i;
      }
    }
  }
}

// The extent kept alone, taken from the lesser and greater products without
// the corners, is the corners' to the bit: over rigid, scaled, mirrored and
// projective matrices, and elements that make a side land on zero, overflow,
// or are infinite or not a number, against the box that keeps its corners.
TEST(BoundingBox, TheExtentAloneIsTheCornersExtentToTheBit) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  MostlyOrdinary value(61, {0.0f, -0.0f, 1.0f, -1.0f, 0.001f, -0.001f, 3e38f, -3e38f, kInf, kNaN});
  for (int i = 0; i < 20000; ++i) {
    PMatrix world;
    if (i % 4 == 0) {
      world = MatrixRotationYawPitchRoll(value.Ordinary(), value.Ordinary(), value.Ordinary()) *
              MatrixTranslation(value(), value(), value());
    } else {
      for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
          world.m[row][column] = value();
        }
      }
      if (i % 8 == 1) {
        world.m[1][3] = value();
      }
    }
    const PVector3 centre(value(), value(), value());
    const PVector3 half(value(), value(), value());
    CPBoundingBox corners(centre, half);
    corners.Update(world);
    CPBoundingBox extent(centre, half);
    extent.UpdateExtent(world);
    ASSERT_EQ(std::memcmp(&extent.GetMin(), &corners.GetMin(), sizeof(PVector3)), 0)
        << "case " << i;
    ASSERT_EQ(std::memcmp(&extent.GetMax(), &corners.GetMax(), sizeof(PVector3)), 0)
        << "case " << i;
    ASSERT_EQ(std::memcmp(&extent.GetHalf(), &corners.GetHalf(), sizeof(PVector3)), 0)
        << "case " << i;
  }
  // A side landing on zero exactly: the corner met first keeps its sign.
  const struct {
    PVector3 centre;
    PMatrix world;
  } kZeros[] = {
      {{0, 0, 0}, MatrixTranslation(0.001f, -0.001f, 0.001f)},
      {{-0.0f, 0, 0}, MatrixScaling(-1, 1, -0.0f) * MatrixTranslation(-0.001f, 0.001f, -0.0f)},
      {{0.001f, 0, 0}, MatrixScaling(0, -0.0f, 0)},
      // x's least corner is a zero of either sign, first met as +0.
      {{0, -0.001f, 0}, PMatrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -0.0f, 5, 5, 1)},
  };
  for (const auto& zero : kZeros) {
    CPBoundingBox corners(zero.centre, PVector3(0, 0, 0));
    corners.Update(zero.world);
    CPBoundingBox extent(zero.centre, PVector3(0, 0, 0));
    extent.UpdateExtent(zero.world);
    EXPECT_EQ(std::memcmp(&extent.GetMin(), &corners.GetMin(), sizeof(PVector3)), 0);
    EXPECT_EQ(std::memcmp(&extent.GetMax(), &corners.GetMax(), sizeof(PVector3)), 0);
  }
}

TEST(BoundingBox, RayHitsTheNearestFaceFromOutsideOnly) {
  const CPBoundingBox box = UnitBox();
  struct Case {
    const char* name;
    PVector3 origin, direction;
    float distance;
    bool hit;
    float t;
    int face;
  };
  const Case cases[] = {
      {"from above", {0, 0, 10}, {0, 0, -1}, 100, true, 9, 5},
      {"from inside", {0, 0, 0}, {0, 0, -1}, 100, false, 100, -1},
      {"from -x", {-5, 0.5f, 0.5f}, {1, 0, 0}, 100, true, 4, 3},
      {"from below", {0.2f, 0.3f, -3}, {0, 0, 1}, 100, true, 2, 0},
      {"too short", {0, 0, 10}, {0, 0, -1}, 9, false, 9, -1},
      {"beside", {3, 0, 10}, {0, 0, -1}, 100, false, 100, -1},
      {"parallel to a face", {-5, 0, 1.5f}, {1, 0, 0}, 100, false, 100, -1},
      {"pointing away", {0, 0, 10}, {0, 0, 1}, 100, false, 100, -1},
  };
  for (const Case& c : cases) {
    float distance = c.distance;
    PPlane plane(7, 7, 7, 7);
    EXPECT_EQ(box.IntersectRay(c.origin, c.direction, &distance, &plane), c.hit) << c.name;
    EXPECT_FLOAT_EQ(distance, c.t) << c.name;
    EXPECT_EQ(plane, c.face < 0 ? PPlane(7, 7, 7, 7) : box.GetPlanes()[c.face]) << c.name;
  }
}

// Whether a point is held, found without the planes, must be what the
// planes say to the bit: next to a face the rounded products of the planes
// may hold a point a plain comparison puts outside, and the other way.
TEST(BoundingBox, ContainmentWithoutPlanesIsWhatThePlanesSay) {
  const auto byPlanes = [](const CPBoundingBox& box, const PVector3& point) {
    for (const PPlane& plane : box.GetPlanes()) {
      if (Eval(plane, point) > 0) {
        return false;
      }
    }
    return true;
  };
  const struct {
    const char* name;
    PVector3 centre, half;
    PMatrix world;
  } boxes[] = {
      {"unit", {0, 0, 0}, {1, 1, 1}, PMatrix()},
      {"odd extents far out", {-437.3f, 2.71f, 0.41f}, {1.37f, 7.03f, 1.13f}, PMatrix()},
      {"flat, raised half", {3, -5, 0}, {2.9f, 0.3f, 0}, MatrixTranslation(0.1f, 0, 1e-3f)},
      {"moved far", {0, 0, 0}, {0.77f, 3.3f, 1.9f}, MatrixTranslation(12345.6f, -789.1f, 3.3f)},
      {"negative-zero edge", {-0.0f, 0, -0.0f}, {0.25f, 0.5f, 3}, PMatrix()},
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0, 1);
  int answered = 0;
  int plainComparisonWrong = 0;
  for (const auto& b : boxes) {
    CPBoundingBox box(b.centre, b.half);
    box.Update(b.world);
    const PVector3 lo = box.GetMin();
    const PVector3 hi = box.GetMax();
    std::vector<PVector3> points = {lo, hi, (lo + hi) * 0.5f};
    for (int i = 0; i < 4000; ++i) {
      // On, just inside or just outside a face, elsewhere within 1.5 boxes.
      PVector3 p(lo.x + (hi.x - lo.x) * (2 * unit(random) - 0.5f),
                 lo.y + (hi.y - lo.y) * (2 * unit(random) - 0.5f),
                 lo.z + (hi.z - lo.z) * (2 * unit(random) - 0.5f));
      float* axis = random() % 3 == 0 ? &p.x : random() % 2 ? &p.y : &p.z;
      const float face = axis == &p.x   ? (random() % 2 ? lo.x : hi.x)
                         : axis == &p.y ? (random() % 2 ? lo.y : hi.y)
                                        : (random() % 2 ? lo.z : hi.z);
      *axis = face;
      for (int steps = int(random() % 4); steps > 0; --steps) {
        *axis = std::nextafter(*axis, random() % 2 ? 1e30f : -1e30f);
      }
      points.push_back(p);
    }
    for (const PVector3& point : points) {
      bool inside = false;
      ASSERT_TRUE(box.ContainsWithoutPlanes(point, &inside)) << b.name;
      const bool expected = byPlanes(box, point);
      ++answered;
      EXPECT_EQ(inside, expected) << b.name << " at " << point.x << ", " << point.y << ", "
                                  << point.z;
      const bool plain = point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y &&
                         point.z >= lo.z && point.z <= hi.z;
      plainComparisonWrong += plain != expected;
    }
  }
  EXPECT_GT(plainComparisonWrong, 20) << "the points should reach the planes' rounding";

  // Left to the planes: a turned box, and a point that is not finite. An
  // unplaced box has zero planes, which hold everything.
  bool inside = false;
  CPBoundingBox turned(PVector3(0, 0, 0), PVector3(1, 2, 3));
  turned.Update(MatrixRotationZ(0.5f));
  EXPECT_FALSE(turned.ContainsWithoutPlanes(PVector3(0, 0, 0), &inside));
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(UnitBox().ContainsWithoutPlanes(PVector3(infinity, 0, 0), &inside));
  EXPECT_FALSE(UnitBox().ContainsWithoutPlanes(PVector3(0, std::nanf(""), 0), &inside));
  const CPBoundingBox unplaced(PVector3(5, 5, 5), PVector3(1, 1, 1));
  ASSERT_TRUE(unplaced.ContainsWithoutPlanes(PVector3(100, 0, 0), &inside));
  EXPECT_EQ(inside, byPlanes(unplaced, PVector3(100, 0, 0)));
}

TEST(BoundingBox, RayAgainstAMovedBox) {
  const CPBoundingBox box = UnitBox(MatrixTranslation(0, 20, 0));
  float distance = 1000;
  PPlane plane;
  ASSERT_TRUE(box.IntersectRay(PVector3(0, 0, 0), PVector3(0, 1, 0), &distance, &plane));
  EXPECT_FLOAT_EQ(distance, 19);
  EXPECT_EQ(plane, box.GetPlanes()[4]);
}

TEST(BoundingBox, AMovedBoxAnswersAsOnePlacedThereAtOnce) {
  // One box read at each place in turn (planes, a ray, its copies) must give
  // exactly what a box placed there from the start gives.
  const PMatrix places[] = {
      MatrixTranslation(0, 20, 0),
      MatrixRotationZ(0.7f) * MatrixTranslation(0.5f, 18, 0),
      MatrixRotationX(kPi / 2) * MatrixTranslation(0, 25, 0),
      MatrixTranslation(0, 20, 0),
  };
  CPBoundingBox moving(PVector3(0.5f, 0, 0), PVector3(1, 2, 0.5f));
  moving.Update(MatrixTranslation(0, -50, 0));
  // Its planes read far away first: every move below must make them again.
  const CPBoundingBox::Planes first = moving.GetPlanes();
  for (size_t i = 0; i < std::size(places); ++i) {
    CPBoundingBox fresh(PVector3(0.5f, 0, 0), PVector3(1, 2, 0.5f));
    fresh.Update(places[i]);
    ASSERT_NE(fresh.GetPlanes(), first) << i;
    moving.Update(places[i]);
    // A copy taken before anything asked for its planes.
    const CPBoundingBox copy = moving;
    float movedDistance = 1000;
    float freshDistance = 1000;
    PPlane movedPlane;
    PPlane freshPlane;
    const PVector3 origin(0.3f, 0, 0.1f);
    const PVector3 direction(0, 1, 0);
    ASSERT_TRUE(fresh.IntersectRay(origin, direction, &freshDistance, &freshPlane)) << i;
    EXPECT_TRUE(moving.IntersectRay(origin, direction, &movedDistance, &movedPlane)) << i;
    EXPECT_EQ(movedDistance, freshDistance) << i;
    EXPECT_EQ(movedPlane, freshPlane) << i;
    EXPECT_EQ(moving.GetPlanes(), fresh.GetPlanes()) << i;
    EXPECT_EQ(copy.GetPlanes(), fresh.GetPlanes()) << i;
  }
}

// The local matrix is kept only when it differs from the identity, and is
// shared by copies: each reads back exactly what was set, and a box placed
// through it under an owner sits where the product places it.
TEST(BoundingBox, TheLocalMatrixReadsBackToTheBitInEveryCopy) {
  PMatrix negativeZero;
  negativeZero.m[3][1] = -0.0f;
  const struct {
    const char* name;
    PMatrix local;
    bool identity;
  } cases[] = {
      {"identity", PMatrix(), true},
      {"identity with a negative zero", negativeZero, true},
      {"turned and moved", MatrixRotationZ(0.3f) * MatrixTranslation(1, 2, 3), false},
  };
  const PMatrix owner = MatrixRotationX(1.1f) * MatrixTranslation(-40, 7, 2);
  for (const auto& c : cases) {
    CPBoundingBox box(PVector3(0.5f, 0, 1), PVector3(1, 2, 3));
    box.SetLocalMatrix(MatrixTranslation(9, 9, 9));
    box.SetLocalMatrix(c.local);
    const CPBoundingBox copy = box;
    const CPBoundingBox* const reads[] = {&box, &copy};
    for (const CPBoundingBox* read : reads) {
      EXPECT_EQ(std::memcmp(&read->GetLocalMatrix(), &c.local, sizeof(PMatrix)), 0) << c.name;
      EXPECT_EQ(read->IsLocalIdentity(), c.identity) << c.name;
      const PMatrix placed = read->PlacedBy(owner);
      const PMatrix expected = c.identity ? owner : c.local * owner;
      EXPECT_EQ(std::memcmp(&placed, &expected, sizeof(PMatrix)), 0) << c.name;
    }
  }
}

TEST(AxisBox, EmptyListGivesTheInvertedBoxAndKeepsTheCentre) {
  CPAxisBox box;
  box.centre = PVector3(1, 2, 3);
  box.half = PVector3(4, 5, 6);
  box.FromBoxes({});
  ExpectVec(box.min, PVector3(1000000, 1000000, 1000000));
  ExpectVec(box.max, PVector3(-1000000, -1000000, -1000000));
  ExpectVec(box.centre, PVector3(1, 2, 3));
  ExpectVec(box.half, PVector3(4, 5, 6));
}

TEST(AxisBox, MergingBoxes) {
  const std::vector<CPBoundingBox> boxes = {UnitBox(MatrixTranslation(-3, 0, 0)),
                                            UnitBox(MatrixTranslation(0, 4, 10))};
  CPAxisBox merged;
  merged.FromBoxes(boxes);
  ExpectVec(merged.min, PVector3(-4, -1, -1));
  ExpectVec(merged.max, PVector3(1, 5, 11));
  ExpectVec(merged.centre, PVector3(-1.5f, 2, 5));
  ExpectVec(merged.half, PVector3(2.5f, 3, 6));

  CPAxisBox one;
  one.FromBoundingBox(UnitBox(MatrixTranslation(5, 5, 5)));
  ExpectVec(one.centre, PVector3(5, 5, 5));
  ExpectVec(one.half, PVector3(1, 1, 1));

  // Include and Union grow the same way and both keep centre and half in step.
  CPAxisBox included = merged;
  included.Include(one);
  CPAxisBox united = merged;
  united.Union(one);
  for (const CPAxisBox* box : {&included, &united}) {
    ExpectVec(box->min, PVector3(-4, -1, -1));
    ExpectVec(box->max, PVector3(6, 6, 11));
    ExpectVec(box->centre, PVector3(1, 2.5f, 5));
    ExpectVec(box->half, PVector3(5, 3.5f, 6));
  }
}

// Union and Include grow as Vec3Minimize and Vec3Maximize do, to the bit, and
// make half and centre as their scalar rules do: an empty box on either side,
// signed zeros and NaNs keep what the scalar growth keeps.
TEST(AxisBox, UnionAndIncludeGrowAsTheScalarMinimumAndMaximumToTheBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const PVector3 emptyMin(1000000, 1000000, 1000000);
  const PVector3 emptyMax(-1000000, -1000000, -1000000);
  const struct {
    const char* name;
    PVector3 min, max, otherMin, otherMax;
  } cases[] = {
      {"overlapping",
       {-1.3f, 0.1f, 2},
       {4.7f, 0.3f, 9.9f},
       {0.7f, -2.05f, 3},
       {6.1f, 0.2f, 12.25f}},
      {"other empty", {-1.3f, 0.1f, 2}, {4.7f, 0.3f, 9.9f}, emptyMin, emptyMax},
      {"this empty", emptyMin, emptyMax, {0.7f, -2.05f, 3}, {6.1f, 0.2f, 12.25f}},
      {"signed zeros",
       {0.0f, -0.0f, 0.0f},
       {-0.0f, 0.0f, 0.0f},
       {-0.0f, 0.0f, -0.0f},
       {0.0f, -0.0f, -0.0f}},
      {"NaN in other", {-1, -1, -1}, {1, 1, 1}, {nan, -2, nan}, {nan, nan, 2}},
      {"NaN in this", {nan, -1, -1}, {1, nan, 1}, {-2, -2, -2}, {2, 2, 2}},
  };
  const auto sameBits = [](const PVector3& a, const PVector3& b) {
    return std::memcmp(&a, &b, sizeof(PVector3)) == 0;
  };
  for (const auto& c : cases) {
    CPAxisBox other;
    other.min = c.otherMin;
    other.max = c.otherMax;
    CPAxisBox united;
    united.min = c.min;
    united.max = c.max;
    CPAxisBox included = united;
    united.Union(other);
    included.Include(other);
    const PVector3 min = Vec3Minimize(c.min, c.otherMin);
    const PVector3 max = Vec3Maximize(c.max, c.otherMax);
    const PVector3 half = (max - min) * 0.5f;
    for (const CPAxisBox* box : {&united, &included}) {
      const char* how = box == &united ? "Union" : "Include";
      EXPECT_TRUE(sameBits(box->min, min)) << c.name << ", " << how;
      EXPECT_TRUE(sameBits(box->max, max)) << c.name << ", " << how;
      EXPECT_TRUE(sameBits(box->half, half)) << c.name << ", " << how;
    }
    EXPECT_TRUE(sameBits(united.centre, min + half)) << c.name;
    EXPECT_TRUE(sameBits(included.centre, (min + max) * 0.5f)) << c.name;
  }
}

TEST(AxisBox, PointAndSphereTests) {
  CPAxisBox box;
  box.FromBoundingBox(UnitBox());
  EXPECT_TRUE(box.Contains(PVector3(0.9f, -0.9f, 0)));
  EXPECT_FALSE(box.Contains(PVector3(1, 0, 0))) << "a point on a face is outside";
  EXPECT_FALSE(box.Contains(PVector3(0, 0, -1.5f)));
  EXPECT_TRUE(box.IntersectsSphere(PVector3(1, 0, 0), 0)) << "on a face, radius 0";
  EXPECT_TRUE(box.IntersectsSphere(PVector3(0, 0, 0), 0));
  EXPECT_TRUE(box.IntersectsSphere(PVector3(3, 0, 0), 2));
  EXPECT_FALSE(box.IntersectsSphere(PVector3(3, 0, 0), 1.9f));
  // Off a corner the distance counts on every axis: sqrt(3) from (2, 2, 2).
  EXPECT_FALSE(box.IntersectsSphere(PVector3(2, 2, 2), 1.7f));
  EXPECT_TRUE(box.IntersectsSphere(PVector3(2, 2, 2), 1.74f));
}

TEST(AxisBox, SegmentTest) {
  CPAxisBox box;
  box.FromBoundingBox(UnitBox());
  const PVector3 down = Vec3Normalize(PVector3(1, -1, 0));
  struct Case {
    const char* name;
    PVector3 start, direction;
    float length;
    bool hit;
  };
  const Case cases[] = {
      {"through", {-5, 0, 0}, {1, 0, 0}, 10, true},
      {"ends short", {-5, 0, 0}, {1, 0, 0}, 3, false},
      {"starts inside", {0, 0, 0}, {0, 0, 1}, 0.5f, true},
      {"beside in y", {-5, 2, 0}, {1, 0, 0}, 10, false},
      {"beside in z", {0, -5, 1.5f}, {0, 1, 0}, 10, false},
      {"beside in x", {1.2f, 0, -5}, {0, 0, 1}, 10, false},
      // Both ends' extents overlap the box on every axis, yet the line passes
      // the corner: only the cross axes see it.
      {"past a corner", {-0.5f, 3, 0}, down, 4.95f, false},
      {"across a corner", {-0.5f, 2, 0}, down, 4.95f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(box.IntersectsSegment(c.start, c.direction, c.length), c.hit) << c.name;
  }
}

TEST(AxisBox, TransformGrowsByTheShadowAndLeavesCentreAlone) {
  const PMatrix saved = g_ShadowMatrix;
  // Sun straight down, ground plane z = 0.
  g_ShadowMatrix = MatrixShadow(PVector4(0, 0, -1, 0), PPlane(0, 0, -1, 0));
  CPAxisBox box;
  box.FromBoundingBox(UnitBox(MatrixTranslation(0, 0, 5)));
  box.Transform();
  ExpectVec(box.min, PVector3(-1, -1, 0));
  ExpectVec(box.max, PVector3(1, 1, 6));
  ExpectVec(box.centre, PVector3(0, 0, 5));
  ExpectVec(box.half, PVector3(1, 1, 1));
  g_ShadowMatrix = saved;
}

// The growth covers exactly the eight corners through the shadow matrix, each
// as Vec3TransformCoord gives it, for a slanting sun and a rigid matrix alike.
// The same over many shadow matrices and boxes, ordinary and not: min and
// max to the bit of a walk from them over every corner in the corners' order,
// each placed plainly.
TEST(AxisBox, TransformKeepsTheBitsOfAWalkOverTheCorners) {
  const PMatrix saved = g_ShadowMatrix;
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  MostlyOrdinary value(161, {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 3e38f, -3e38f, kInf, kNaN});
  constexpr int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (int i = 0; i < 20000; ++i) {
    PMatrix shadow = i % 3 == 0 ? MatrixShadow(PVector4(value(), value(), -1, 0),
                                               PPlane(value(), value(), -1, value()))
                                : PMatrix();
    if (i % 3 != 0) {
      for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
          shadow.m[row][column] = value();
        }
      }
    }
    g_ShadowMatrix = shadow;
    const bool keepsW =
        shadow.m[0][3] == 0 && shadow.m[1][3] == 0 && shadow.m[2][3] == 0 && shadow.m[3][3] == 1;
    CPAxisBox box;
    box.min = PVector3(value(), value(), value());
    box.max = PVector3(value(), value(), value());
    box.centre = PVector3(value(), value(), value());
    box.half = PVector3(value(), value(), value());
    CPAxisBox expected = box;
    for (const auto& sign : kSigns) {
      const PVector3 corner(box.centre.x + float(sign[0]) * box.half.x,
                            box.centre.y + float(sign[1]) * box.half.y,
                            box.centre.z + float(sign[2]) * box.half.z);
      // Through the matrix plainly, divided by w unless the matrix keeps it 1.
      float placed[4];
      for (int c = 0; c < 4; ++c) {
        placed[c] = corner.x * shadow.m[0][c] + corner.y * shadow.m[1][c] +
                    corner.z * shadow.m[2][c] + shadow.m[3][c];
      }
      PVector3 p(placed[0], placed[1], placed[2]);
      if (!keepsW) {
        p = PVector3(placed[0] / placed[3], placed[1] / placed[3], placed[2] / placed[3]);
      }
      expected.min = Vec3Minimize(expected.min, p);
      expected.max = Vec3Maximize(expected.max, p);
    }
    box.Transform();
    ASSERT_EQ(std::memcmp(&box.min, &expected.min, sizeof(PVector3)), 0) << "case " << i;
    ASSERT_EQ(std::memcmp(&box.max, &expected.max, sizeof(PVector3)), 0) << "case " << i;
  }
  g_ShadowMatrix = saved;
}

TEST(AxisBox, TransformGrowsByEachCornerThroughTheShadowToTheBit) {
  const PMatrix saved = g_ShadowMatrix;
  const PMatrix shadows[] = {
      MatrixShadow(PVector4(0.3f, -0.45f, -0.84f, 0), PPlane(0, 0, -1, 0.02f)),
      MatrixShadow(PVector4(-20, 35, 60, 1), PPlane(0.1f, 0, -1, 0)),
      MatrixRotationYawPitchRoll(0.7f, -0.3f, 1.9f) * MatrixTranslation(12.5f, -3, 0.25f),
  };
  for (size_t s = 0; s < std::size(shadows); ++s) {
    g_ShadowMatrix = shadows[s];
    CPAxisBox box;
    box.FromBoundingBox(UnitBox(MatrixRotationZ(0.4f) * MatrixTranslation(103.7f, -8.1f, 1.3f)));
    CPAxisBox expected = box;
    for (int i = 0; i < 8; ++i) {
      const PVector3 corner(box.centre.x + (i & 1 ? box.half.x : -box.half.x),
                            box.centre.y + (i & 2 ? box.half.y : -box.half.y),
                            box.centre.z + (i & 4 ? box.half.z : -box.half.z));
      const PVector3 p = Vec3TransformCoord(corner, g_ShadowMatrix);
      expected.min = Vec3Minimize(expected.min, p);
      expected.max = Vec3Maximize(expected.max, p);
    }
    box.Transform();
    EXPECT_EQ(box.min, expected.min) << "shadow " << s;
    EXPECT_EQ(box.max, expected.max) << "shadow " << s;
  }
  g_ShadowMatrix = saved;
}
