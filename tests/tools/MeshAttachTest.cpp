// The mesh description's "attach" statement: nodes and geometry added to a
// node of a file described before, found by name at any depth.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "meshgen/MeshWriter.h"

namespace {

using Files = std::vector<std::pair<std::string, meshgen::MeshFile>>;

// kCar describes two files: car.p3d, whose root body holds a box and a child wheel, and other.msh,
// whose root other is empty. Each test appends its attach text after it, so every attach refers to
// a mesh already described earlier in the same text.
const char* const kCar =
    "mesh car.p3d p3d\n"
    "node body\n"
    "  box 0 0 0 1 1 1\n"
    "  node wheel\n"
    "  end\n"
    "end\n"
    "mesh other.msh plain\n"
    "node other\n"
    "end\n";

TEST(MeshAttachTest, AttachedNodesAndGeometryJoinTheNamedNode) {
  Files files;
  std::string error;
  // The first attach targets wheel, which sits one level below the root, so the node must be found
  // at depth. The second attach targets body, which already has wheel as a child.
  ASSERT_TRUE(meshgen::ParseMeshDescription(std::string(kCar) + "# the gun\n"
                                                                "attach car.p3d wheel\n"
                                                                "  box 0 0 0 1 1 1\n"
                                                                "  node gun\n"
                                                                "    position 0 -2 0.5\n"
                                                                "    node flare\n"
                                                                "    end\n"
                                                                "  end\n"
                                                                "end\n"
                                                                "attach car.p3d body\n"
                                                                "  node spare\n"
                                                                "  end\n"
                                                                "end\n",
                                            files, error))
      << error;
  // Attaching creates no file: the count stays at the two that kCar describes.
  ASSERT_EQ(files.size(), 2u);
  const meshgen::Node& body = files[0].second.roots.at(0);
  ASSERT_EQ(body.children.size(), 2u);
  // The attached node spare follows the existing child wheel, so it lands at index 1.
  EXPECT_EQ(body.children[1].name, "spare");
  const meshgen::Node& wheel = body.children[0];
  // wheel receives the same unit box that body already has, so equal vertex counts show the box
  // went to wheel.
  EXPECT_EQ(wheel.vertices.size(), body.vertices.size());
  ASSERT_EQ(wheel.children.size(), 1u);
  EXPECT_EQ(wheel.children[0].name, "gun");
  EXPECT_FLOAT_EQ(wheel.children[0].position[1], -2);
  EXPECT_EQ(wheel.children[0].children.at(0).name, "flare");
  // The other file is untouched.
  EXPECT_TRUE(files[1].second.roots.at(0).children.empty());
}

TEST(MeshAttachTest, AnAttachThatFindsNoNodeOrStandsInANodeIsRefused) {
  struct Case {
    std::string text;
    const char* error;
  };
  // An unknown file gives the same message as an unknown node, naming the node. An attach inside a
  // node block is reported as a bad attach line.
  const Case cases[] = {
      {"attach car.p3d nothing\nend\n", "attach: no node 'nothing'"},
      {"attach nothing.p3d body\nend\n", "attach: no node 'body'"},
      {"attach car.p3d\n", "bad attach line"},
      {"attach car.p3d body\n  node gun\n", "not ended"},
      {"mesh third.msh plain\nnode third\n  attach car.p3d body\n  end\nend\n", "bad attach line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Files files;
    std::string error;
    EXPECT_FALSE(meshgen::ParseMeshDescription(kCar + c.text, files, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
