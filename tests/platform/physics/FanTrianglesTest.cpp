// A fan's lines against terrain triangles must find what Bullet's own
// triangle ray test finds, to the bit: the fraction, the normal and the
// triangle, with the nearest of several and the first of equals kept.
#include "platform/physics/FanTriangles.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using physics_bullet::FanTriangles;
using Triangle = std::array<btVector3, 3>;

// Bullet's test, walking the triangles whose boxes meet the line's box, as
// the simulator cast a wheel's line before.
class BulletLine final : public btTriangleRaycastCallback {
 public:
  BulletLine(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, 0) {}
  btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangle) override {
    hit.fraction = fraction;
    hit.normal = normal;
    hit.triangle = triangle;
    return fraction;
  }
  FanTriangles::Hit hit;
};

btVector3 BoxMin(const Triangle& t) {
  btVector3 low = t[0];
  low.setMin(t[1]);
  low.setMin(t[2]);
  return low;
}

btVector3 BoxMax(const Triangle& t) {
  btVector3 high = t[0];
  high.setMax(t[1]);
  high.setMax(t[2]);
  return high;
}

FanTriangles::Hit CastThroughBullet(const std::vector<Triangle>& triangles, const btVector3& from,
                                    const btVector3& to) {
  btVector3 lineMin = from, lineMax = from;
  lineMin.setMin(to);
  lineMax.setMax(to);
  BulletLine line(from, to);
  for (size_t i = 0; i < triangles.size(); ++i) {
    Triangle corners = triangles[i];
    if (TestAabbAgainstAabb2(BoxMin(corners), BoxMax(corners), lineMin, lineMax)) {
      line.processTriangle(corners.data(), 0, int(i));
    }
  }
  return line.hit;
}

uint32_t Bits(btScalar value) {
  return std::bit_cast<uint32_t>(value);
}

struct Counts {
  int hits = 0;
  int misses = 0;
};

// Every line of the fan through both; returns how many hit.
Counts ExpectSameHits(const std::vector<Triangle>& triangles, const btVector3& from,
                      const std::vector<btVector3>& ends) {
  FanTriangles fan;
  fan.Start(from);
  for (size_t i = 0; i < triangles.size(); ++i) {
    const btVector3 corners[3] = {triangles[i][0], triangles[i][1], triangles[i][2]};
    fan.Add(corners, BoxMin(triangles[i]), BoxMax(triangles[i]), int32_t(i));
  }
  Counts counts;
  for (const btVector3& to : ends) {
    SCOPED_TRACE(testing::Message()
                 << "from (" << from.x() << ", " << from.y() << ", " << from.z() << ") to ("
                 << to.x() << ", " << to.y() << ", " << to.z() << ")");
    const FanTriangles::Hit want = CastThroughBullet(triangles, from, to);
    FanTriangles::Hit got;
    EXPECT_EQ(fan.Cast(to, &got), want.triangle >= 0);
    EXPECT_EQ(got.triangle, want.triangle);
    EXPECT_EQ(Bits(got.fraction), Bits(want.fraction));
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(Bits(got.normal[axis]), Bits(want.normal[axis])) << "axis " << axis;
    }
    ++(want.triangle >= 0 ? counts.hits : counts.misses);
  }
  return counts;
}

// A wheel's nine lines from straight ahead through straight down to straight
// back, turned about z.
std::vector<btVector3> WheelFan(const btVector3& from, float yaw, float length) {
  std::vector<btVector3> ends;
  for (int k = 0; k < 9; ++k) {
    const float a = float(k) * SIMD_PI / 8;
    const btVector3 line(0, -std::cos(a) * length, -std::sin(a) * length);
    ends.push_back(from + line.rotate(btVector3(0, 0, 1), yaw));
  }
  return ends;
}

// Squares of `side` over [0, 8 side)^2, two triangles each, with the
// heights given.
template <typename Height>
std::vector<Triangle> Grid(float side, Height height) {
  std::vector<Triangle> triangles;
  const auto corner = [&](int column, int row) {
    const float x = side * float(column), y = side * float(row);
    return btVector3(x, y, height(x, y));
  };
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const btVector3 a = corner(column, row), b = corner(column + 1, row),
                      c = corner(column + 1, row + 1), d = corner(column, row + 1);
      triangles.push_back({a, b, c});
      triangles.push_back({a, c, d});
    }
  }
  return triangles;
}

TEST(FanTriangles, FindWhatBulletsTriangleTestFindsToTheBit) {
  struct Ground {
    const char* name;
    std::vector<Triangle> triangles;
    // Where the wheels' lines start.
    float height;
  };
  const Ground grounds[] = {
      // Lines through shared edges and corners meet two or more triangles at
      // once: the first must stay.
      {"flat", Grid(1, [](float, float) { return 0.0f; }), 0.9f},
      {"bumps", Grid(0.75f, [](float x, float y) { return 0.3f * std::sin(2 * x) * std::cos(y); }),
       0.9f},
      {"steep", Grid(0.5f, [](float x, float y) { return 1.5f * x - 0.7f * y; }), 0.9f},
      // Far from the origin, where the floats are coarse.
      {"far", Grid(1.25f, [](float x, float y) { return 4000.0f + 0.2f * std::sin(x + 3 * y); }),
       4000.5f},
  };
  for (const Ground& ground : grounds) {
    SCOPED_TRACE(ground.name);
    Counts counts;
    for (int i = 0; i < 40; ++i) {
      const float x = 0.3f + 0.17f * float(i), y = 0.25f + 0.13f * float(i % 17);
      const btVector3 from(x, y, ground.height + (i % 3 == 0 ? 0 : 0.4f * std::sin(x * y)));
      // Whole angles on corners send lines along the grid's edges.
      const float yaw = i % 4 == 0 ? SIMD_HALF_PI * float(i / 4 % 4) : 0.37f * float(i);
      const std::vector<btVector3> ends = WheelFan(from, yaw, 1.5f);
      const Counts fan = ExpectSameHits(ground.triangles, from, ends);
      counts.hits += fan.hits;
      counts.misses += fan.misses;
    }
    // The fixture reaches both outcomes on every ground.
    EXPECT_GT(counts.hits, 0);
    EXPECT_GT(counts.misses, 0);
  }
}

TEST(FanTriangles, FindWhatBulletsTriangleTestFindsOnOddTriangles) {
  // Lines in a triangle's plane, from a corner, through a corner, slivers,
  // a triangle of no area and one whose plane's normal overflows.
  const std::vector<Triangle> odd = {
      {btVector3(0, 0, 0), btVector3(2, 0, 0), btVector3(0, 2, 0)},
      {btVector3(0, 0, 1), btVector3(1, 1, 1), btVector3(2, 2, 1)},
      {btVector3(0, 0, -1), btVector3(3, 0.001f, -1), btVector3(3, 0, -0.999f)},
      {btVector3(-1e20f, -1e20f, 0.5f), btVector3(1e20f, -1e20f, 0.5f), btVector3(0, 1e20f, 0.5f)},
      {btVector3(1, 1, 0.25f), btVector3(1, 1, 0.25f), btVector3(1, 1, 0.25f)},
  };
  const struct {
    btVector3 from;
    std::vector<btVector3> ends;
  } fans[] = {
      {btVector3(0.5f, 0.5f, 2), {btVector3(0.5f, 0.5f, -2), btVector3(0, 0, -2)}},
      {btVector3(0, 0, 0), {btVector3(1, 0, 0), btVector3(0, 0, -1), btVector3(0, 0, 3)}},
      {btVector3(1, 1, 1), {btVector3(1, 1, -1), btVector3(2, 2, 1), btVector3(1, 1, 0.25f)}},
      {btVector3(2, 0.0005f, 0), {btVector3(2, 0.0005f, -2), btVector3(2.5f, 0, -2)}},
      // Just outside the first triangle's long edge, within its box: inside
      // the edge's tolerance (1e-4 there), and just beyond it.
      {btVector3(1.000095f, 1.000095f, 1), {btVector3(1.000095f, 1.000095f, -1)}},
      {btVector3(1.000105f, 1.000105f, 1), {btVector3(1.000105f, 1.000105f, -1)}},
      // Straight down the first triangle's low x side and through its far
      // corner, under the plane above: each line's box only touches the
      // triangle's.
      {btVector3(0, 0.5f, 0.4f), {btVector3(0, 0.5f, -1)}},
      {btVector3(2, 0, 0.4f), {btVector3(2, 0, -1)}},
  };
  for (const auto& fan : fans) {
    ExpectSameHits(odd, fan.from, fan.ends);
  }
}

TEST(FanTriangles, FindWhatBulletsTriangleTestFindsOnRandomTriangles) {
  std::mt19937 random(60);
  std::uniform_real_distribution<float> unit(-1, 1);
  const auto point = [&](float scale) {
    return btVector3(unit(random), unit(random), unit(random)) * scale;
  };
  Counts counts;
  for (int round = 0; round < 200; ++round) {
    const float scale = round % 3 == 0 ? 0.1f : round % 3 == 1 ? 1.0f : 50.0f;
    std::vector<Triangle> triangles;
    for (int i = 0; i < 6; ++i) {
      const btVector3 centre = point(scale);
      triangles.push_back({centre + point(scale), centre + point(scale), centre + point(scale)});
    }
    // Some triangles again, turned: the same plane from both sides.
    triangles.push_back({triangles[0][0], triangles[0][2], triangles[0][1]});
    const btVector3 from = point(scale);
    std::vector<btVector3> ends;
    for (int i = 0; i < 12; ++i) {
      ends.push_back(from + point(scale * 2));
    }
    const Counts fan = ExpectSameHits(triangles, from, ends);
    counts.hits += fan.hits;
    counts.misses += fan.misses;
  }
  EXPECT_GT(counts.hits, 100);
  EXPECT_GT(counts.misses, 100);
}

}  // namespace
