// The shapes the mesh writer builds the demo models from: every triangle's
// front is the side its normal points to and, on a closed shape, the outside,
// so that a renderer culling back faces draws the shape's near side (the
// crates were drawn inside out, the wheels as half rings); and the
// description's statements for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "meshgen/MeshWriter.h"

namespace {

struct Vec {
  float x, y, z;
};

Vec Sub(const CPVertex& a, const CPVertex& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec& a, const Vec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct ShapeCase {
  const char* name;
  std::function<void(meshgen::Node&)> make;
  // A point inside a closed shape that sees every face from behind; null
  // for a shape that is not convex.
  const Vec* inside;
};

const Vec kOrigin{0, 0, 0};
const Vec kAboveAxis{0, 0, 0.1f};
// Below the wedge's slope, which runs through its centre.
const Vec kUnderSlope{-0.2f, 0, -0.5f};
const Vec kPrismMiddle{0, 0.5f, 0.4f};

// The front of a triangle (a, b, c) is where (b - a) x (c - a) points: the
// game's front faces turn clockwise on the screen of its left-handed world,
// as the terrain, which is seen from above, does.
void CheckFaces(const meshgen::Node& node, const Vec* inside) {
  ASSERT_FALSE(node.indices.empty());
  ASSERT_EQ(node.indices.size() % 3, 0u);
  int drawn = 0;
  for (size_t t = 0; t < node.indices.size(); t += 3) {
    const CPVertex& a = node.vertices[node.indices[t]];
    const CPVertex& b = node.vertices[node.indices[t + 1]];
    const CPVertex& c = node.vertices[node.indices[t + 2]];
    const Vec front = Cross(Sub(b, a), Sub(c, a));
    if (Dot(front, front) < 1e-12f) {
      continue;  // the empty half of a quad with two corners together
    }
    ++drawn;
    const Vec normal{a.nx, a.ny, a.nz};
    EXPECT_GT(Dot(front, normal), 0) << "triangle " << t / 3 << " faces away from its normal";
    if (inside) {
      const Vec middle{(a.x + b.x + c.x) / 3 - inside->x, (a.y + b.y + c.y) / 3 - inside->y,
                       (a.z + b.z + c.z) / 3 - inside->z};
      EXPECT_GT(Dot(front, middle), 0) << "triangle " << t / 3 << " faces inwards";
    }
  }
  EXPECT_GT(drawn, 0);
}

}  // namespace

TEST(MeshShapes, EveryFaceIsFrontOnItsOutside) {
  const float clockwise[4][2] = {{0, 0}, {0.2f, 0.8f}, {0.8f, 0.8f}, {1, 0}};
  const float anticlockwise[4][2] = {{1, 0}, {0.8f, 0.8f}, {0.2f, 0.8f}, {0, 0}};
  const ShapeCase cases[] = {
      {"box", [](meshgen::Node& n) { n.AddBox(0, 0, 0, 1, 2, 3, 0xFFFFFFFF); }, &kOrigin},
      {"wedge", [](meshgen::Node& n) { n.AddWedge(0, 0, 0, 1, 2, 3, 0xFFFFFFFF); }, &kUnderSlope},
      {"upright cylinder",
       [](meshgen::Node& n) { n.AddCylinder(0, 0, 0, 1, 2, 2, 16, 0xFFFFFFFF); }, &kOrigin},
      {"cylinder along x",
       [](meshgen::Node& n) { n.AddCylinder(0, 0, 0, 0.6f, 0.3f, 0, 16, 0xFFFFFFFF); }, &kOrigin},
      {"cylinder along y",
       [](meshgen::Node& n) { n.AddCylinder(0, 0, 0, 0.6f, 0.3f, 1, 7, 0xFFFFFFFF); }, &kOrigin},
      {"half disc", [](meshgen::Node& n) { n.AddArch(0, 0, 0, 0, 0.5f, 0.2f, 8, 0xFFFFFFFF); },
       &kAboveAxis},
      {"arch", [](meshgen::Node& n) { n.AddArch(0, 0, 0, 0.3f, 0.4f, 0.2f, 8, 0xFFFFFFFF); },
       nullptr},
      {"prism, corners clockwise",
       [&](meshgen::Node& n) { n.AddPrism(-0.5f, 0.5f, clockwise, 0xFFFFFFFF); }, &kPrismMiddle},
      {"prism, corners anticlockwise",
       [&](meshgen::Node& n) { n.AddPrism(-0.5f, 0.5f, anticlockwise, 0xFFFFFFFF); },
       &kPrismMiddle},
      {"grid, seen from above", [](meshgen::Node& n) { n.AddGrid(0, 0, 0, 2, 2, 3, 0xFFFFFFFF); },
       nullptr},
      {"cloth, seen from both sides",
       [](meshgen::Node& n) { n.AddCloth(0, 0, 0, 1, 1, 2, 0xFFFFFFFF); }, nullptr},
  };
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(shape.name);
    meshgen::Node node;
    shape.make(node);
    CheckFaces(node, shape.inside);
  }
}

TEST(MeshShapes, TheGridFacesUp) {
  meshgen::Node node;
  node.AddGrid(0, 0, 0, 2, 2, 1, 0xFFFFFFFF);
  ASSERT_EQ(node.indices.size(), 6u);
  const Vec front = Cross(Sub(node.vertices[node.indices[1]], node.vertices[node.indices[0]]),
                          Sub(node.vertices[node.indices[2]], node.vertices[node.indices[0]]));
  EXPECT_GT(front.z, 0);
}

TEST(MeshShapes, DescriptionStatementsOfTheRoundAndProfiledShapes) {
  struct Case {
    const char* line;
    bool ok;
  };
  const Case cases[] = {
      {"xcylinder 0 0 0 0.5 0.3 ff101010", true},
      {"xcylinder 0 0 0 0.5", false},
      {"arch 0 0 0 0.3 0.4 0.2", true},
      {"arch 0 0 0 0 0.4 0.2 ffc03020", true},
      {"arch 0 0 0 0.4 0.3 0.2", false},
      {"arch 0 0 0 -0.1 0.3 0.2", false},
      {"prism -0.5 0.5 0 0 0.2 0.8 0.8 0.8 1 0 ff203040", true},
      {"prism -0.5 0.5 0 0 0.2 0.8 0.8 0.8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::pair<std::string, meshgen::MeshFile>> files;
    std::string error;
    const std::string text =
        std::string("mesh shape.msh plain\nnode shape\n  ") + c.line + "\nend\n";
    EXPECT_EQ(meshgen::ParseMeshDescription(text, files, error), c.ok) << error;
    if (c.ok) {
      ASSERT_EQ(files.size(), 1u);
      const meshgen::Node& node = files[0].second.roots.at(0);
      CheckFaces(node, nullptr);
    } else {
      EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    }
  }
}

TEST(MeshShapes, ALungeTurnsOutAndBackAndAFallRestsFullyTurnedWhereAPlayStops) {
  struct Case {
    const char* line;
    // How far along -y the top of a post 1 high has come at the second frame
    // of 5 and at the second-to-last.
    float quarterY;
    float restY;
  };
  // The lunge follows a half sine over the pass: sin(0.2 pi) and sin(0.6 pi)
  // of the quarter turn; the fall grows evenly to the stop frame.
  const float quarter = 3.14159265f / 2;
  const float lungeAt1 = -std::sin(quarter * std::sin(0.2f * 3.14159265f));
  const float lungeAt3 = -std::sin(quarter * std::sin(0.6f * 3.14159265f));
  for (const Case& c :
       {Case{"lunge 1 0 0 90", lungeAt1, lungeAt3}, Case{"fall 1 0 0 90", -0.5f, -1}}) {
    SCOPED_TRACE(c.line);
    std::vector<std::pair<std::string, meshgen::MeshFile>> files;
    std::string error;
    const std::string text = std::string(
                                 "animmesh post.anm 5 240\nnode post\n  box 0 0 0.5 "
                                 "0.02 0.02 1\n  ") +
                             c.line + "\nend\n";
    ASSERT_TRUE(meshgen::ParseMeshDescription(text, files, error)) << error;
    const std::vector<meshgen::Frame> frames =
        meshgen::MakeFrames(files.at(0).second.roots.at(0), 5);
    ASSERT_EQ(frames.size(), 5u);
    const auto topY = [](const meshgen::Frame& frame) {
      float lowest = 0;
      for (const CPVertex& v : frame.vertices) {
        lowest = std::min(lowest, v.y);
      }
      return lowest;
    };
    // The first frame stands upright; turning about +x carries +z to -y.
    EXPECT_NEAR(topY(frames[0]), -0.01f, 0.02f);
    EXPECT_NEAR(topY(frames[1]), c.quarterY, 0.03f);
    EXPECT_NEAR(topY(frames[3]), c.restY, 0.03f);
  }
  std::vector<std::pair<std::string, meshgen::MeshFile>> files;
  std::string error;
  EXPECT_FALSE(meshgen::ParseMeshDescription("animmesh p.anm 4 240\nnode p\n  fall 0 0 0 90\nend\n",
                                             files, error));
}
