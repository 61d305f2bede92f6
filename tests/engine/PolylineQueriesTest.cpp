#include "engine/PolylineQueries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A closed 20 x 20 square walked counter-clockwise from (0, 0) in eight 10-long
// segments: n0 (0,0)-(10,0), n1 (10,0)-(20,0), n2 (20,0)-(20,10), n3 (20,10)-(20,20),
// n4 (20,20)-(10,20), n5 (10,20)-(0,20), n6 (0,20)-(0,10), n7 (0,10)-(0,0).
// Each node's angle is a tag, 10 + its index, so that answers name the node.
struct SquareRing {
  CPPath path;
  std::vector<CPPathNode*> nodes;
  SquareRing() {
    const PVector3 corners[] = {{0, 0, 0},   {10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {20, 20, 0},
                                {10, 20, 0}, {0, 20, 0}, {0, 10, 0}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i)
      nodes.push_back(path.AppendNode(corners[i], corners[i + 1], 10 + i));
    path.Close();
  }
};

// An open chain along x: o0 (0,0)-(10,0), o1 (10,0)-(20,0), o2 (20,0)-(30,0).
struct OpenChain {
  CPPath path;
  std::vector<CPPathNode*> nodes;
  OpenChain() {
    for (int i = 0; i < 3; ++i) {
      nodes.push_back(
          path.AppendNode(PVector3(10.0f * i, 0, 0), PVector3(10.0f * i + 10, 0, 0), 20 + i));
    }
  }
};

struct QueryCase {
  const char* what;
  PVector3 p;
  float radius;
  int startNode;
  int advance;
  int nearestNode;
  float signedDistance;  // from the node `advance` links past the nearest
  int answerNode;
};

template <typename Fixture>
void RunCases(const QueryCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const QueryCase& c = cases[i];
    Fixture f;
    CPPathNode* node = f.nodes[c.startNode];
    float radius = c.radius;
    const std::optional<float> angle = f.path.FindNearestLineNode(c.p, radius, c.advance, &node);
    ASSERT_TRUE(angle.has_value()) << c.what;
    EXPECT_EQ(node, f.nodes[c.nearestNode]) << c.what;
    EXPECT_EQ(f.path.GetCurrentNode(), f.nodes[c.nearestNode]) << c.what;
    EXPECT_FLOAT_EQ(*angle, f.nodes[c.answerNode]->angle) << c.what;
    EXPECT_NEAR(radius, c.signedDistance, 1e-5f) << c.what;
  }
}

}  // namespace

TEST(PolylineQueries, SquareTestIncludesItsBounds) {
  struct Case {
    PVector3 q;
    bool inside;
  };
  const PVector3 p(10, 0, 0);
  const Case cases[] = {
      {{10, 0, 0}, true},      {{10, 0, 50}, true},      {{11, 1, 0}, true},  {{9, -1, 0}, true},
      {{11.01f, 0, 0}, false}, {{10, -1.01f, 0}, false}, {{12, 2, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWithinSquare2D(p, 1, c.q), c.inside) << c.q.x << "," << c.q.y;
  }
}

TEST(PolylineQueries, NearestDistanceTakesOnlyStrictlyNearer) {
  CPPathNode node;
  node.centre = PVector3(3, 0, 100);  // squared distance 9 from the origin, z ignored
  float best = 10;
  EXPECT_TRUE(UpdateNearestDistance2D(PVector3(0, 0, 0), &node, best));
  EXPECT_FLOAT_EQ(best, 9);
  EXPECT_FALSE(UpdateNearestDistance2D(PVector3(0, 0, 0), &node, best));
  EXPECT_FLOAT_EQ(best, 9);
  best = 5;
  EXPECT_FALSE(UpdateNearestDistance2D(PVector3(0, 0, 0), &node, best));
  EXPECT_FLOAT_EQ(best, 5);
}

TEST(PolylineQueries, NearestNodeOnAClosedLoop) {
  const QueryCase cases[] = {
      {"near the start node", {5, 1, 0}, 5, 0, 0, 0, -1, 0},
      {"walks forward to a nearer node", {18, 2, 0}, 10, 0, 0, 1, -2, 1},
      {"walks backward to a nearer node", {1, 8, 0}, 10, 0, 0, 7, -1, 7},
      {"on a segment", {5, 0, 0}, 5, 0, 0, 0, 0, 0},
      {"on a shared end point keeps the first found", {10, 0, 0}, 1, 0, 0, 0, 0, 0},
      {"right of the line", {5, -3, 0}, 5, 0, 0, 0, 3, 0},
      {"left of the line", {5, 3, 0}, 5, 0, 0, 0, -3, 0},
      {"right of a line going up", {23, 5, 0}, 5, 2, 0, 2, 3, 2},
      {"left of a line going up", {17, 5, 0}, 5, 2, 0, 2, -3, 2},
      // Both walkers pass n0 unseen: far neighbours leave the start node.
      {"far start node stays", {5, 1, 0}, 2, 4, 0, 4, -19, 4},
      {"heading and distance two links on", {18, 2, 0}, 10, 0, 2, 1, -2, 3},
      {"advance wraps round the loop", {18, 2, 0}, 10, 0, 8, 1, -2, 1},
      {"negative advance stays", {18, 2, 0}, 10, 0, -3, 1, -2, 1},
  };
  RunCases<SquareRing>(cases, std::size(cases));
}

TEST(PolylineQueries, OpenChainsStopTheWalkAtTheirEnds) {
  const QueryCase cases[] = {
      {"start at the last node", {29, 1, 0}, 5, 2, 0, 2, -1, 2},
      {"start at the first node, nearest inside", {12, 1, 0}, 5, 0, 0, 1, -1, 1},
      {"walks unseen nodes up to the end", {29, 1, 0}, 5, 0, 0, 2, -1, 2},
      {"walks backward to the first node", {1, -1, 0}, 5, 2, 0, 0, 1, 0},
  };
  RunCases<OpenChain>(cases, std::size(cases));
}

// Centres count while their squared distance is below radius x 100 (7000 here),
// well past radius squared (4900).
TEST(PolylineQueries, ThresholdIsRadiusTimesHundred) {
  CPPath path;
  CPPathNode* m0 = path.AppendNode(PVector3(0, 0, 0), PVector3(100, 0, 0), 1);
  CPPathNode* m1 = path.AppendNode(PVector3(100, 0, 0), PVector3(200, 0, 0), 2);
  CPPathNode* node = m0;
  float radius = 70;
  // m0's centre is 8500 away, m1's 6500.
  ASSERT_EQ(path.FindNearestLineNode(PVector3(110, 70, 0), radius, 0, &node), 2.0f);
  EXPECT_EQ(node, m1);
  // Both centres 7400 away: neither counts, the start node stays.
  node = m1;
  radius = 70;
  ASSERT_EQ(path.FindNearestLineNode(PVector3(100, 70, 0), radius, 0, &node), 2.0f);
  EXPECT_EQ(node, m1);
}

TEST(PolylineQueries, NoAnswerWithoutANodeOrPastAnOpenEnd) {
  CPPath empty;
  EXPECT_TRUE(empty.IsEmpty());
  CPPathNode* none = empty.GetFirstNode();
  float radius = 20;
  EXPECT_FALSE(empty.FindNearestLineNode(PVector3(1, 2, 0), radius, 0, &none).has_value());
  EXPECT_FALSE(empty.FindNearestLineNode(PVector3(1, 2, 0), radius, 0, nullptr).has_value());
  EXPECT_EQ(radius, 20);
  EXPECT_EQ(empty.GetCurrentNode(), nullptr);

  // The nearest node is still found and kept; only the advance has nowhere to go.
  OpenChain chain;
  CPPathNode* node = chain.nodes[0];
  radius = 5;
  EXPECT_FALSE(chain.path.FindNearestLineNode(PVector3(15, 1, 0), radius, 2, &node).has_value());
  EXPECT_EQ(radius, 5);
  EXPECT_EQ(node, chain.nodes[1]);
  EXPECT_EQ(chain.path.GetCurrentNode(), chain.nodes[1]);
  radius = 5;
  EXPECT_TRUE(chain.path.FindNearestLineNode(PVector3(15, 1, 0), radius, 1, &node).has_value());
}

TEST(PolylineQueries, SingleNodeChains) {
  for (bool closed : {false, true}) {
    CPPath path;
    CPPathNode* only = path.AppendNode(PVector3(0, 0, 0), PVector3(0, 10, 0), 3);
    if (closed)
      path.Close();
    EXPECT_EQ(only->next, closed ? only : nullptr);
    CPPathNode* node = only;
    float radius = 100;
    ASSERT_EQ(path.FindNearestLineNode(PVector3(4, 5, 0), radius, 0, &node), 3.0f);
    EXPECT_EQ(node, only);
    EXPECT_NEAR(radius, 4, 1e-5f);  // heading +y: +x is to the right
  }
}

// A segment of no length has no line to measure against: the distance to its
// point, never a division by zero.
TEST(PolylineQueries, ZeroLengthSegmentGivesThePlainDistance) {
  CPPath path;
  CPPathNode* only = path.AppendNode(PVector3(2, 2, 0), PVector3(2, 2, 0), 1);
  CPPathNode* node = only;
  float radius = 10;
  ASSERT_EQ(path.FindNearestLineNode(PVector3(5, 6, 0), radius, 0, &node), 1.0f);
  EXPECT_FLOAT_EQ(radius, 5);
}
