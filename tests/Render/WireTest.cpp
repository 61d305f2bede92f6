/*
 * Checks CPWire, which turns a list of key points into a vertex strip. Spans at least 30 units
 * long sag downward in z, and shorter spans stay straight. Two helpers pull one coordinate out of
 * every vertex through a pointer to member and compare the lists with a tolerance of 1e-4.
 */
#include "Render/PWire.h"

#include <gtest/gtest.h>

namespace {

// `axis` picks the field to read, for example &CPVertex::z.
std::vector<float> Coordinates(const std::vector<CPVertex>& vertices, float CPVertex::*axis) {
  std::vector<float> values;
  for (const CPVertex& vertex : vertices) {
    values.push_back(vertex.*axis);
  }
  return values;
}

void ExpectSameFloats(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "point " << i;
  }
}

}  // namespace

TEST(WireTest, LongSpansSagInTheMiddle) {
  CPWire wire;
  wire.GetKeyPoints() = {{0, 0, 10}, {60, 0, 10}};
  wire.Build();
  // The 60-unit span is cut into six steps of 10, with the first key point written ahead of them.
  ExpectSameFloats(Coordinates(wire.GetVertices(), &CPVertex::x), {0, 10, 20, 30, 40, 50, 60});
  // The middle drop is 2, twice the drop of a 30-unit span, so the sag grows with the span's
  // length.
  ExpectSameFloats(Coordinates(wire.GetVertices(), &CPVertex::z), {10, 9, 8.2f, 8, 8.2f, 9, 10});
  for (const CPVertex& vertex : wire.GetVertices()) {
    EXPECT_EQ(vertex.diffuse, 0xFF4E4E4Eu);
  }
}

TEST(WireTest, SpanLengthDecidesTheSag) {
  const struct {
    float length;
    size_t points;
    float middleDrop;
  } cases[] = {
      {30.0f, 6, 1.0f},  // exactly one segment sags by 1
      {29.9f, 1, 0.0f},  // shorter is straight: only its end
      {90.0f, 6, 3.0f},
  };
  for (const auto& c : cases) {
    std::vector<CPVertex> vertices;
    // AddSpan appends the span without its start point, using a 30-unit segment length and a sag
    // of 1. A span shorter than 30 gives only its end.
    CPWire::AddSpan({0, 0, 0}, {0, c.length, 0}, 30.0f, 1.0f, vertices, 0x12345678);
    ASSERT_EQ(vertices.size(), c.points) << c.length;
    EXPECT_EQ(vertices.back().y, c.length);
    if (c.points == 6) {
      // Index 2 is the midpoint, the third of the five inner points, at 3/6 of the span. A drop
      // equal to the length over 30 matches the expected 1 and 3.
      EXPECT_NEAR(vertices[2].z, -c.middleDrop, 1e-4f) << c.length;
    }
    EXPECT_EQ(vertices.back().diffuse, 0x12345678u);
  }
}

TEST(WireTest, KeyPointsAreWrittenOnce) {
  CPWire wire;
  wire.SetColor(0xFFFF0000);
  // The 10-unit span is too short to sag and adds only its end. The 40-unit span adds five inner
  // points 40/6 apart and then its end.
  wire.GetKeyPoints() = {{0, 0, 0}, {10, 0, 0}, {50, 0, 0}};
  wire.Build();
  // The first point, the short span's end, the long span's five points and end.
  ExpectSameFloats(
      Coordinates(wire.GetVertices(), &CPVertex::x),
      {0, 10, 10 + 40.0f / 6, 10 + 80.0f / 6, 30, 10 + 160.0f / 6, 10 + 200.0f / 6, 50});
  EXPECT_EQ(wire.GetVertices()[0].diffuse, 0xFFFF0000u);

  // Fewer than two key points give nothing, and a rebuild starts afresh.
  wire.GetKeyPoints().resize(1);
  wire.Build();
  EXPECT_TRUE(wire.GetVertices().empty());
}
