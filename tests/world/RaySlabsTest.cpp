// The prepared ray's box test: which boxes a segment meets, whatever the
// fourth lane of a box's corners holds (the boxes load each corner in four
// lanes, the fourth being the float that follows it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "RandomRay.h"
#include "world/PRay.h"

namespace {

// A corner in lanes x, y and z, with `fourth` in the fourth lane.
PLanes Corner(const PVector3& corner, float fourth) {
  return PLanes{corner.x, corner.y, corner.z, fourth};
}

const float kAfter[] = {
    0.0f,
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    -3e38f,
    3e38f,
    std::numeric_limits<float>::denorm_min(),
};

TEST(RaySlabsTest, BoxesMetAlongTheSegmentWhateverFollowsTheirCorners) {
  CPRay ray;
  ray.origin = PVector3(0, 0, 0);
  ray.direction = PVector3(1, 0, 0);
  ray.length = 10;
  const CPRaySlabs slabs(ray);
  const struct {
    const char* name;
    PVector3 low;
    PVector3 high;
    float length;
    // Within the extent of the whole segment, and met over the length.
    bool overlaps;
    bool met;
  } kCases[] = {
      {"holds the origin", {-1, -1, -1}, {1, 1, 1}, 10, true, true},
      {"across the middle", {4, -1, -1}, {5, 1, 1}, 10, true, true},
      {"a flat box the segment crosses", {4, -1, -1}, {4, 1, 1}, 10, true, true},
      {"beside the segment in y", {4, 2, -1}, {5, 3, 1}, 10, false, false},
      {"above the segment in z", {4, -1, 2}, {5, 1, 3}, 10, false, false},
      {"beyond the end", {11, -1, -1}, {12, 1, 1}, 10, false, false},
      {"behind the origin", {-3, -1, -1}, {-2, 1, 1}, 10, false, false},
      {"beyond a shortened length", {6, -1, -1}, {7, 1, 1}, 5, true, false},
      {"within a shortened length", {4, -1, -1}, {7, 1, 1}, 5, true, true},
      {"inverted along the ray", {5, -1, -1}, {4, 1, 1}, 10, true, false},
      {"touching the end within the margin", {10.0005f, -1, -1}, {12, 1, 1}, 10, true, true},
  };
  for (const auto& c : kCases) {
    for (const float after : kAfter) {
      SCOPED_TRACE(testing::Message() << c.name << ", followed by " << after);
      const PLanes low = Corner(c.low, after), high = Corner(c.high, after);
      EXPECT_EQ(slabs.Meets(low, high, c.length), c.met);
      EXPECT_EQ(slabs.Overlaps(low, high), c.overlaps);
    }
  }
}

TEST(RaySlabsTest, TheFourthLaneChangesNoAnswerForRandomRaysAndBoxes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-50, 50);
  std::uniform_real_distribution<float> height(-5, 5);
  std::uniform_real_distribution<float> length(0.5f, 60);
  std::uniform_real_distribution<float> size(0, 8);
  int met = 0;
  for (int i = 0; i < 2000; ++i) {
    const CPRay ray = RandomRay(random, place, height, length);
    const CPRaySlabs slabs(ray);
    // Near a point of the segment (or of its line beyond it).
    const PVector3 near = ray.origin + ray.direction * (ray.length * size(random) / 4);
    const PVector3 low = near - PVector3(size(random), size(random), size(random));
    const PVector3 high = low + PVector3(size(random), size(random), size(random));
    const float shortened = ray.length * 0.5f;
    const bool answer = slabs.Meets(Corner(low, 0), Corner(high, 0), shortened);
    met += answer;
    for (const float after : kAfter) {
      ASSERT_EQ(slabs.Meets(Corner(low, after), Corner(high, after), shortened), answer)
          << i << " " << after;
    }
  }
  // Both answers were given often enough to mean something.
  EXPECT_GT(met, 50);
  EXPECT_LT(met, 1950);
}

}  // namespace
