#include "Render/PGroundShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "Render/PRenderObject.h"
#include "Render/PTerrainQuery.h"
#include "world/PGameObject.h"

namespace {

void ExpectNear2D(const PVector2& a, const PVector2& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
}

// A terrain of its own, with the list of triangles found under one body.
struct Terrain : CPTerrainQuery {
  std::vector<PVector3> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<int32_t> found;
  const CPObject* body = nullptr;

  void Vertex(float x, float y, float z) { vertices.push_back({x, y, z}); }
  void Triangle(int32_t a, int32_t b, int32_t c) { triangles.push_back({a, b, c}); }

  size_t GetTerrainVertexCount() const override { return vertices.size(); }
  PVector3 GetTerrainVertex(size_t index) const override { return vertices[index]; }
  size_t GetTerrainTriangleCount() const override { return triangles.size(); }
  std::array<int32_t, 3> GetTerrainTriangle(size_t index) const override {
    return triangles[index];
  }
  std::span<const int32_t> GetTrianglesUnder(const CPObject* physicData) const override {
    return physicData && physicData == body ? std::span<const int32_t>(found)
                                            : std::span<const int32_t>();
  }
};

// Stands for the vehicle body's physics data.
struct BodyData : CPObject {
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "BodyData"; }
};

class GroundShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_shadow = std::make_unique<CPGameObject>("shadow");
    m_mesh = new CPRenderObject(m_shadow.get());
    m_shadow->SetRenderObject(RENDERKIND_OBJECT, m_mesh);
    m_shadow->SetBoundingBox(CPBoundingBox(PVector3(0, 0, 0), PVector3(1, 2, 0.5f)));
    // A flat square from (-1.1, -2.1) to (1.1, 2.1) at height 5, as two
    // triangles; the first is listed twice and one entry is out of range.
    m_terrain.Vertex(-1.1f, -2.1f, 5);
    m_terrain.Vertex(1.1f, -2.1f, 5);
    m_terrain.Vertex(1.1f, 2.1f, 5);
    m_terrain.Vertex(-1.1f, 2.1f, 5);
    m_terrain.Triangle(0, 1, 2);
    m_terrain.Triangle(0, 2, 3);
    m_terrain.Triangle(2, 1, 0);  // the first again, in another order
    m_terrain.Triangle(0, 1, 9);  // a vertex the terrain does not have
    m_terrain.found = {0, 1, 2, 0, 3, 77};
    m_terrain.body = &m_body;
  }

  std::unique_ptr<CPGameObject> m_shadow;
  CPRenderObject* m_mesh = nullptr;
  Terrain m_terrain;
  BodyData m_body;
};

}  // namespace

TEST(ShadowQuad, WidensToCoverItsCopyAtThePoint) {
  // The footprint as BuildGroundShadow hands it over: an edge along the car
  // and a short one across; the point at the far side makes it whole.
  PVector2 o(-1.1f, -2.1f), e1(2.2f, 0), e2(0, 0.2f);
  FitShadowQuad(&o, &e1, &e2, PVector2(-1.1f, 1.9f));
  ExpectNear2D(o, PVector2(-1.1f, -2.1f), "origin");
  ExpectNear2D(e1, PVector2(2.2f, 0), "first edge");
  ExpectNear2D(e2, PVector2(0, 4.2f), "second edge");
  // A point behind the origin moves the origin back.
  o = PVector2(0, 0);
  e1 = PVector2(1, 0);
  e2 = PVector2(0, 1);
  FitShadowQuad(&o, &e1, &e2, PVector2(-2, 0.5f));
  ExpectNear2D(o, PVector2(-2, 0), "origin");
  ExpectNear2D(e1, PVector2(3, 0), "first edge");
  ExpectNear2D(e2, PVector2(0, 1.5f), "second edge");
}

TEST(ShadowQuad, FlatFramesWidenAlongTheirLine) {
  struct Case {
    const char* name;
    PVector2 o, e1, e2, p;
    PVector2 o2, e12, e22;
  };
  const Case cases[] = {
      {"no first edge", {0, 0}, {0, 0}, {0, 1}, {3, 4}, {0, 0}, {3, 4}, {0, 1}},
      {"no second edge", {0, 0}, {2, 0}, {0, 0}, {3, 4}, {0, 0}, {2, 0}, {3, 4}},
      {"parallel, within", {0, 0}, {2, 0}, {1, 0}, {0, 3}, {0, 0}, {2, 0}, {0, 3}},
      {"parallel, backwards", {0, 0}, {2, 0}, {-1, 0}, {0, 3}, {-1, 0}, {3, 0}, {0, 3}},
      {"parallel, beyond", {0, 0}, {2, 0}, {4, 0}, {0, 3}, {0, 0}, {4, 0}, {0, 3}},
  };
  for (const Case& c : cases) {
    PVector2 o = c.o, e1 = c.e1, e2 = c.e2;
    FitShadowQuad(&o, &e1, &e2, c.p);
    ExpectNear2D(o, c.o2, c.name);
    ExpectNear2D(e1, c.e12, c.name);
    ExpectNear2D(e2, c.e22, c.name);
  }
}

TEST_F(GroundShadowTest, ShadowCoversTheFootprintOnce) {
  BuildGroundShadow(m_shadow.get(), PMatrix(), &m_body, m_terrain);
  const auto& v = m_mesh->GetLocalVertices();
  ASSERT_EQ(v.size(), 6u) << "two triangles: repeats and bad entries left out";
  EXPECT_EQ(m_mesh->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  // The texture runs 0..1 across the box grown by 0.1.
  EXPECT_NEAR(v[0].tu0, 0, 1e-4f);
  EXPECT_NEAR(v[0].tv0, 0, 1e-4f);
  EXPECT_NEAR(v[2].tu0, 1, 1e-4f);
  EXPECT_NEAR(v[2].tv0, 1, 1e-4f);
  EXPECT_FLOAT_EQ(v[1].z, 5.03f);
  EXPECT_EQ(v[1].nz, 1);
  EXPECT_EQ(v[1].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(m_mesh->GetWorldVertices().size(), 6u);
}

TEST_F(GroundShadowTest, FootprintFollowsTheVehicle) {
  // The car turned a quarter about z: its length now lies along x.
  BuildGroundShadow(m_shadow.get(), MatrixRotationZ(kPi / 2), &m_body, m_terrain);
  const auto& v = m_mesh->GetLocalVertices();
  ASSERT_EQ(v.size(), 6u);
  // The terrain corner (1.1, 2.1) lies inside the turned footprint
  // (x from -2.1 to 2.1, y from -1.1 to 1.1) only in x.
  EXPECT_GT(v[2].tv0, 0);
  EXPECT_LT(v[2].tv0, 1);
  EXPECT_GT(v[2].tu0, 1) << "y 2.1 lies beyond the turned footprint";
}

TEST_F(GroundShadowTest, FlatFootprintLeavesTheMeshAlone) {
  BuildGroundShadow(m_shadow.get(), PMatrix(), &m_body, m_terrain);
  // A vehicle on its nose: the footprint collapses to a point.
  BuildGroundShadow(m_shadow.get(), MatrixScaling(0, 0, 1), &m_body, m_terrain);
  EXPECT_EQ(m_mesh->GetLocalVertices().size(), 6u);
}

TEST_F(GroundShadowTest, BodyWithoutFoundTrianglesLeavesAnEmptyShadow) {
  BuildGroundShadow(m_shadow.get(), PMatrix(), &m_body, m_terrain);
  BodyData other;
  BuildGroundShadow(m_shadow.get(), PMatrix(), &other, m_terrain);
  EXPECT_TRUE(m_mesh->GetLocalVertices().empty());
  EXPECT_TRUE(m_mesh->GetWorldVertices().empty());
}

TEST_F(GroundShadowTest, ManyRepeatsKeepEachTriangleOnceInTheOrderFirstFound) {
  // A 5 x 5 grid of vertices under the car, each cell two triangles, every
  // triangle listed again with its corners turned; the list found is a
  // scrambled run over all of them with many repeats.
  Terrain grid;
  constexpr int kSide = 5;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      grid.Vertex(float(x) - 2, float(y) - 2, 5);
    }
  }
  for (int y = 0; y + 1 < kSide; ++y) {
    for (int x = 0; x + 1 < kSide; ++x) {
      const int32_t a = y * kSide + x;
      grid.Triangle(a, a + 1, a + kSide + 1);
      grid.Triangle(a, a + kSide + 1, a + kSide);
    }
  }
  const size_t distinct = grid.triangles.size();
  for (size_t t = 0; t < distinct; ++t) {
    const auto [a, b, c] = grid.triangles[t];
    grid.Triangle(c, a, b);
  }
  uint32_t seed = 7;
  for (int i = 0; i < 300; ++i) {
    seed = seed * 1103515245u + 12345u;
    grid.found.push_back(int32_t((seed >> 8) % grid.triangles.size()));
  }
  grid.body = &m_body;

  // Each corner set once, at its first place in the list, corners as listed.
  std::vector<std::array<int32_t, 3>> expected;
  std::vector<std::array<int32_t, 3>> seen;
  for (int32_t t : grid.found) {
    std::array<int32_t, 3> key = grid.triangles[size_t(t)];
    std::sort(key.begin(), key.end());
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
      seen.push_back(key);
      expected.push_back(grid.triangles[size_t(t)]);
    }
  }
  ASSERT_GT(grid.found.size(), 2 * expected.size()) << "the list must repeat";

  BuildGroundShadow(m_shadow.get(), PMatrix(), &m_body, grid);
  const auto& v = m_mesh->GetLocalVertices();
  ASSERT_EQ(v.size(), expected.size() * 3);
  for (size_t i = 0; i < v.size(); ++i) {
    const PVector3 corner = grid.vertices[size_t(expected[i / 3][i % 3])];
    EXPECT_EQ(v[i].x, corner.x) << i;
    EXPECT_EQ(v[i].y, corner.y) << i;
    EXPECT_EQ(m_mesh->GetIndices()[i], i);
  }
}
