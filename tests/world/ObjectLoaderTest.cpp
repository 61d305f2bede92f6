/*
 * Tests CPObjectLoader without a material manager or renderer. The cases cover model description
 * parsing, object trees built from p3d and plain mesh files, and malformed or out-of-range files
 * that give way to the wrong.rdf fallback. They also cover levels of detail with their cycle and
 * per-load limits, sprites, lights, particle systems, cable points and the log messages. Each
 * ObjectLoaderTest case writes model and mesh files into its TempDir, loads through Load, and
 * checks the objects and the captured log. RootName turns a load into one string: "wrong" means
 * the fallback was used and "(none)" means no root came back.
 */
#include "world/PObjectLoader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Render/PLight.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "engine/Helpers.h"
#include "engine/PConfig.h"
#include "particles/PParticleSystem.h"
#include "support/LogCapture.h"
#include "world/ModelFiles.h"
#include "world/PPhysicData.h"

namespace {

// Compares each component within 1e-3, which absorbs float rounding in positions and extents.
void ExpectClose(const PVector3& a, const PVector3& b, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

CPRenderObject* MeshOf(const CPSmartPtr<CPGameObject>& object) {
  // The dynamic_cast gives null for a node whose render object is not a CPRenderObject.
  return dynamic_cast<CPRenderObject*>(object->GetRenderObject());
}

// Loads without a material manager or renderer: the node sections then set
// flags and parameters only.
class ObjectLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are reset here and in TearDown, because cases change weight_div and weather,
    // and these alter what gets loaded.
    g_Settings = CPSettings();
    // Every failed load falls back to wrong.rdf, so it is written before each test. A root named
    // "wrong" then shows that the fallback was used.
    WriteModel("wrong.rdf", "mesh = wrong.p3d\n");
    WriteMesh("wrong.p3d", OneRoot(BoxNode("wrong")));
  }
  void TearDown() override {
    // Roots are deleted by hand, since the loader's smart pointers do not delete them in these
    // tests.
    for (CPGameObject* root : m_roots) {
      delete root;
    }
    g_Settings = CPSettings();
  }
  // Loaded roots are deleted at the end of the test.
  CPSmartPtr<CPGameObject> Load(const std::string& name, int32_t layerBase = 20) {
    CPSmartPtr<CPGameObject> root = loader.Load(name, layerBase);
    if (root) {
      m_roots.push_back(root.Get());
    }
    return root;
  }
  std::string RootName(const std::string& name) {
    CPSmartPtr<CPGameObject> root = Load(name);
    return root ? root->GetName() : "(none)";
  }

  TempDir dir;
  LogCapture log;
  CPObjectLoader loader;
  std::vector<CPGameObject*> m_roots;
};

}  // namespace

TEST(ModelDescriptionTest, ParsesMeshValueSectionsAndGlobalKeys) {
  const std::string text =
      "// a comment\n"
      "\n"
      "Mesh = \"Crate.P3D\"\n"
      "ignored = before any section\n"
      "sprite = a, 1, 2, 3\n"
      "[Crate]\n"
      "EffectFile = Simple.FX\n"
      "param = \"x=1\"\n"
      "cut = a=b\n"
      "SPRITE = b, 4\n"
      "linecolor = 11\n"
      "linecolor = FF00FF00\n"
      "[lid]\n"
      "type = 2\n"
      "[crate]\n"
      "type = 1\n";
  CPModelDescription model;
  // The file name is passed along with the text, presumably for messages. Keys are lower-cased and
  // values trimmed; only the mesh value keeps its case.
  model.Parse(text.data(), text.size(), "test.rdf");
  EXPECT_EQ(model.mesh, "Crate.P3D") << "the mesh value keeps its case";
  EXPECT_EQ(model.sprites, (std::vector<std::string>{"a, 1, 2, 3", "b, 4"}))
      << "global keys count anywhere, also inside a section";
  // Of the two linecolor lines, the second replaces the first.
  EXPECT_EQ(model.lineColor, "ff00ff00") << "the last single value wins, lower-cased";
  ASSERT_EQ(model.sections.size(), 2u);
  const auto& crate = model.sections.at("crate");
  EXPECT_EQ(crate.at("effectfile"), "simple.fx");
  EXPECT_EQ(crate.at("param"), "x=1") << "quotes keep the '='";
  EXPECT_EQ(crate.at("cut"), "a") << "an unquoted '=' cuts the value";
  EXPECT_EQ(crate.at("type"), "1") << "a repeated section continues";
  EXPECT_FALSE(crate.count("sprite"));
  EXPECT_FALSE(crate.count("ignored"));
  EXPECT_EQ(model.sections.at("lid").at("type"), "2");

  CPModelDescription bare;
  const std::string noEquals = "crate.p3d\n";
  // A line with no '=' sets no key, so the mesh stays empty.
  bare.Parse(noEquals.data(), noEquals.size(), "bare.rdf");
  EXPECT_EQ(bare.mesh, "");
}

TEST_F(ObjectLoaderTest, PhysicsNodePlacementShapesBoxesAndVertexColour) {
  meshgen::Node node = BoxNode("Crate", 2);
  // These set the node's placement; the root's position is later read back as (1, 2, 3).
  node.position[0] = 1, node.position[1] = 2, node.position[2] = 3;
  const float q[4] = {0.1f, 0.2f, 0.3f, 0.9f};
  std::memcpy(node.rotation, q, sizeof(q));
  // A mass of 100 with weight_div 4 gives a body mass of 100 / 4 = 25.
  node.physics.a = 2, node.physics.b = 3, node.physics.c = 4, node.physics.mass = 100;
  meshgen::Shape box;
  box.a = 2, box.b = 4, box.c = 6, box.mass = 5;
  meshgen::Shape cylinder;
  // Kind 1 is read as a cylinder, while kind 7 matches no kind and is skipped, which leaves 2
  // geometries.
  cylinder.kind = 1, cylinder.b = 3, cylinder.diameter = 0.5f;
  cylinder.position[0] = 7;
  cylinder.rotation[0] = 0.5f, cylinder.rotation[3] = 0.5f;
  meshgen::Shape unknown;
  unknown.kind = 7;
  node.shapes = {box, cylinder, unknown};
  node.children.push_back(BoxNode("LID"));
  WriteMesh("crate.p3d", OneRoot(node));
  WriteModel("crate.rdf", "mesh = crate.P3D\n[lid]\nparam = top\ncollision = 0\n");
  g_Settings.weight_div = 4;
  // This colour is written into the diffuse of every vertex of the loaded mesh.
  loader.SetVertexColor(0xFF00FF00);

  CPSmartPtr<CPGameObject> root = Load("crate.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "crate") << "names are lower-cased";
  EXPECT_EQ(root->GetModelName(), "crate.rdf");
  ExpectClose(root->GetPosition(), PVector3(1, 2, 3));
  // The quaternion's vector part is negated on load: (0.1, 0.2, 0.3, 0.9) becomes (-0.1, -0.2,
  // -0.3, 0.9).
  EXPECT_EQ(root->GetOrientation(), PQuaternion(-0.1f, -0.2f, -0.3f, 0.9f));
  EXPECT_EQ(root->GetRenderKind(), RENDERKIND_OBJECT);
  for (const CPVertex& v : MeshOf(root)->GetLocalVertices()) {
    EXPECT_EQ(v.diffuse, 0xFF00FF00u);
  }
  EXPECT_EQ(MeshOf(root)->GetIndices().size(), 36u);
  ExpectClose(root->GetBoundingBox().GetHalf(), PVector3(1, 1, 1), "box around the vertices");

  CPPhysicData* physics = root->GetPhysicData();
  ASSERT_TRUE(physics);
  EXPECT_EQ(physics->GetMass(), 25.0f) << "mass divided by weight_div";
  ASSERT_EQ(physics->GetGeometries().size(), 2u) << "unknown shape kinds are skipped";
  ExpectClose(physics->GetGeometries()[0].position, PVector3(0, 0, 2), "box centre b/2 up");
  EXPECT_EQ(physics->GetGeometries()[1].kind, GEOMETRY_CYLINDER);
  // The shape's rotation is negated in the same way: (0.5, 0, 0, 0.5) becomes (-0.5, 0, 0, 0.5).
  EXPECT_EQ(physics->GetGeometries()[1].rotation, PQuaternion(-0.5f, 0, 0, 0.5f));
  ExpectClose(physics->GetGeometries()[1].position, PVector3(7, 0, 0));

  // The box shape (2, 4, 6) becomes a collision box of half extents (1, 3, 2)
  // centred 2 above its position.
  ASSERT_EQ(root->GetCollisionBoxes().size(), 1u);
  // Resets the placement so that the world-space box equals the local box: (0, 0, 2) ± (1, 3, 2)
  // gives (-1, -3, 0) to (1, 3, 4).
  root->SetPosition(PVector3());
  root->SetOrientation(PQuaternion(0, 0, 0, 1));
  root->UpdateTransform();
  ExpectClose(root->GetCollisionBoxes()[0].GetMin(), PVector3(-1, -3, 0));
  ExpectClose(root->GetCollisionBoxes()[0].GetMax(), PVector3(1, 3, 4));

  CPSmartPtr<CPGameObject> lid = root->GetChild("lid");
  ASSERT_TRUE(lid) << "children are found by their lower-cased names";
  EXPECT_EQ(lid->GetParam(), "top");
  EXPECT_FALSE(lid->GetCollision());
  EXPECT_TRUE(lid->GetPhysicData()) << "every p3d node has physics data";
}

TEST_F(ObjectLoaderTest, NodeWithoutVerticesGetsTheStartBox) {
  meshgen::Node node;
  node.name = "empty";
  WriteMesh("e.p3d", OneRoot(node));
  WriteModel("e.rdf", "mesh = e.p3d\n");
  CPSmartPtr<CPGameObject> root = Load("e.rdf");
  ASSERT_TRUE(root);
  // A node with no vertices keeps the bounding box's starting value, whose half extents are
  // negative.
  ExpectClose(root->GetBoundingBox().GetCentre(), PVector3(2250000, 0, 2250000));
  ExpectClose(root->GetBoundingBox().GetHalf(), PVector3(-2750000, -5000000, -2750000));
}

TEST_F(ObjectLoaderTest, PlainMeshNodesRootCountsAndMatrixList) {
  meshgen::MeshFile file;
  // p3d = false writes the plain mesh format, whose nodes carry collision box records instead of
  // physics data.
  file.p3d = false;
  meshgen::Node a = BoxNode("A");
  meshgen::BoxRecord record;
  record.centre[2] = 1, record.half[0] = 2, record.half[1] = 3, record.half[2] = 4;
  a.boxes.push_back(record);
  file.roots = {a, BoxNode("b"), BoxNode("c")};
  // A matrix list follows the nodes. The entry "unknown" names no node, and the load still
  // succeeds.
  file.matrices.resize(2);
  file.matrices[0].name = "A";
  file.matrices[1].name = "unknown";
  WriteMesh("three.msh", file);
  WriteModel("three.rdf", "mesh = three.msh\n");
  CPSmartPtr<CPGameObject> root = Load("three.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "three.rdf") << "several roots hang under one named like the model";
  EXPECT_EQ(root->GetRenderKind(), RENDERKIND_NONE);
  ASSERT_EQ(root->GetChildren().size(), 3u);
  CPSmartPtr<CPGameObject> first = root->GetChild("a");
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->GetPhysicData()) << "plain nodes have no body";
  ExpectClose(first->GetPosition(), PVector3());
  EXPECT_FALSE(root->IsDirty()) << "a matrix list updates the transforms";
  ASSERT_EQ(first->GetCollisionBoxes().size(), 1u);
  // Centre (0, 0, 1) with half extents (2, 3, 4) gives a minimum of (0 - 2, 0 - 3, 1 - 4) = (-2,
  // -3, -3).
  ExpectClose(first->GetCollisionBoxes()[0].GetMin(), PVector3(-2, -3, -3));

  file.roots.clear();
  file.matrices.clear();
  WriteMesh("none.msh", file);
  WriteModel("none.rdf", "mesh = none.msh\n");
  CPSmartPtr<CPGameObject> none = Load("none.rdf");
  ASSERT_TRUE(none);
  // A plain file with no roots still gives a root, just one without children.
  EXPECT_TRUE(none->GetChildren().empty());
}

TEST_F(ObjectLoaderTest, EveryTruncationOfAMeshFileFailsToWrongModel) {
  meshgen::Node node = BoxNode("crate");
  node.shapes.resize(2);
  node.children.push_back(BoxNode("lid"));
  meshgen::MeshFile file = OneRoot(node);
  // The file's length without a matrix list, where the nodes end.
  const size_t nodesEnd = meshgen::WriteMeshFile(file).size();
  file.matrices.resize(1);
  file.matrices[0].name = "crate";
  const std::vector<uint8_t> bytes = meshgen::WriteMeshFile(file);
  WriteModel("crate.rdf", "mesh = crate.p3d\n");
  // Tries every prefix of the file that has the matrix list, from 0 bytes up to one byte short.
  for (size_t length = 0; length < bytes.size(); ++length) {
    WriteMeshBytes("crate.p3d", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
    // A prefix that ends exactly after the nodes reads as a complete file with no matrix list.
    // Every other cut makes the load fail.
    const std::string expected = length == nodesEnd ? "crate" : "wrong";
    ASSERT_EQ(RootName("crate.rdf"), expected) << "length " << length;
  }
  EXPECT_TRUE(log.Contains("crate.rdf: bad mesh file crate.p3d"));
}

TEST_F(ObjectLoaderTest, CountsAndNamesAreCheckedAgainstTheFile) {
  WriteModel("bad.rdf", "mesh = bad.p3d\n");
  WriteModel("bad_plain.rdf", "mesh = bad.msh\n");
  // Byte offsets of counts inside the file that WriteMeshFile produces for one box node. Each case
  // writes a bad value over the 4 bytes there.
  const size_t p3dVertexCount = 8 + 4 + 260 + 12 + 16 + 52;
  const size_t plainVertexCount = 8 + 4 + 260;
  auto patched = [](std::vector<uint8_t> bytes, size_t offset, int32_t value) {
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  const std::vector<uint8_t> p3d = meshgen::WriteMeshFile(OneRoot(BoxNode("box")));
  const std::vector<uint8_t> plain = meshgen::WriteMeshFile(OneRoot(BoxNode("box"), false));
  const size_t p3dIndexCount = p3dVertexCount + 4 + 24 * 48;
  const size_t p3dShapeCount = p3dIndexCount + 4 + 36 * 2;
  const size_t plainBoxCount = plainVertexCount + 4 + 24 * 48 + 4 + 36 * 2;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool plain;
  };
  meshgen::Node oddIndices = BoxNode("odd");
  oddIndices.indices.push_back(0);
  meshgen::Node farIndex = BoxNode("far");
  // Turns the last index into one past the vertices: a box node has 24 vertices, so valid indices
  // run from 0 to 23.
  farIndex.indices.back() = 24;
  const Case cases[] = {
      {"root count beyond the file", patched(p3d, 4, 1000000), false},
      {"huge vertex count", patched(p3d, p3dVertexCount, 0x7FFFFFFF), false},
      {"negative vertex count", patched(p3d, p3dVertexCount, -1), false},
      {"huge index count", patched(p3d, p3dIndexCount, 0x40000000), false},
      {"huge shape count", patched(p3d, p3dShapeCount, 0x10000000), false},
      {"huge child count", patched(p3d, p3dShapeCount + 4, 0x7FFFFFFF), false},
      {"index count not triangles", meshgen::WriteMeshFile(OneRoot(oddIndices)), false},
      {"index beyond the vertices", meshgen::WriteMeshFile(OneRoot(farIndex)), false},
      {"plain: huge vertex count", patched(plain, plainVertexCount, 0x7FFFFFFF), true},
      {"plain: huge box count", patched(plain, plainBoxCount, 0x7FFFFFFF), true},
      {"plain: trailing bytes that are no matrix list",
       [&] {
         std::vector<uint8_t> bytes = plain;
         // Any byte after the plain file's nodes must start a valid matrix list, so one stray byte
         // makes the load fail.
         bytes.push_back(1);
         return bytes;
       }(),
       true},
  };
  for (const Case& c : cases) {
    WriteMeshBytes(c.plain ? "bad.msh" : "bad.p3d", c.bytes);
    EXPECT_EQ(RootName(c.plain ? "bad_plain.rdf" : "bad.rdf"), "wrong") << c.what;
  }
  EXPECT_TRUE(log.Contains("bad mesh file"));
}

// A vertex, placement, shape or box that is not a number or lies beyond the
// range of data is refused where the mesh file is read.
TEST_F(ObjectLoaderTest, ValuesOutOfRangeGiveTheFallbackModel) {
  WriteModel("odd.rdf", "mesh = odd.p3d\n");
  WriteModel("odd_plain.rdf", "mesh = odd.msh\n");
  struct Case {
    const char* what;
    void (*spoil)(meshgen::Node& node);
    bool plain;
  };
  // Each case spoils one value of a fresh box node. The load must then fall back to "wrong" and
  // log both the bad file and the reason.
  const Case cases[] = {
      {"vertex x NaN", [](meshgen::Node& n) { n.vertices[0].x = std::nanf(""); }, false},
      {"vertex z far", [](meshgen::Node& n) { n.vertices[3].z = 2e6f; }, false},
      {"normal infinite", [](meshgen::Node& n) { n.vertices[1].ny = INFINITY; }, false},
      {"texture coordinate NaN", [](meshgen::Node& n) { n.vertices[2].tu0 = std::nanf(""); },
       false},
      {"node position NaN", [](meshgen::Node& n) { n.position[1] = std::nanf(""); }, false},
      {"node rotation 1e5", [](meshgen::Node& n) { n.rotation[0] = 1e5f; }, false},
      {"physics mass NaN", [](meshgen::Node& n) { n.physics.mass = std::nanf(""); }, false},
      {"shape position infinite",
       [](meshgen::Node& n) {
         n.shapes.resize(1);
         n.shapes[0].position[2] = INFINITY;
       },
       false},
      {"child vertex far",
       [](meshgen::Node& n) {
         n.children.push_back(BoxNode("lid"));
         n.children[0].vertices[0].y = -1e30f;
       },
       false},
      {"plain: vertex NaN", [](meshgen::Node& n) { n.vertices[5].y = std::nanf(""); }, true},
      {"plain: box centre NaN",
       [](meshgen::Node& n) {
         n.boxes.resize(1);
         n.boxes[0].centre[0] = std::nanf("");
       },
       true},
      {"plain: box half far",
       [](meshgen::Node& n) {
         n.boxes.resize(1);
         n.boxes[0].half[2] = 1e9f;
       },
       true},
  };
  for (const Case& c : cases) {
    meshgen::Node node = BoxNode("odd");
    c.spoil(node);
    WriteMesh(c.plain ? "odd.msh" : "odd.p3d", OneRoot(node, !c.plain));
    // The log is cleared first, so each case's message is checked on its own.
    log.Clear();
    EXPECT_EQ(RootName(c.plain ? "odd_plain.rdf" : "odd.rdf"), "wrong") << c.what;
    EXPECT_TRUE(log.Contains("bad mesh file odd.")) << c.what;
    EXPECT_TRUE(log.Contains("a value not a number or out of range")) << c.what;
  }
  // At the edge of the range the node is read.
  meshgen::Node edge = BoxNode("edge");
  // The largest allowed magnitude, positive and negative, is still accepted.
  edge.vertices[0].x = kMaxDataCoordinate;
  edge.position[2] = -kMaxDataCoordinate;
  WriteMesh("odd.p3d", OneRoot(edge));
  EXPECT_EQ(RootName("odd.rdf"), "edge");
}

TEST_F(ObjectLoaderTest, FullLengthNamesAndNestingDepth) {
  meshgen::Node node = BoxNode(std::string(260, 'N'));
  WriteMesh("long.p3d", OneRoot(node));
  WriteModel("long.rdf", "mesh = long.p3d\n");
  // A 260-character name fills its field without a terminator, and the node is still named by the
  // full 260 characters, lower-cased.
  EXPECT_EQ(RootName("long.rdf"), std::string(260, 'n'))
      << "a name filling its field has no terminator";

  auto chain = [](int depth) {
    meshgen::Node root = BoxNode("level");
    meshgen::Node* at = &root;
    // Builds a single line of nodes, each being the only child of the one before, depth nodes in
    // all.
    for (int i = 1; i < depth; ++i) {
      at->children.push_back(BoxNode("level"));
      at = &at->children.back();
    }
    return root;
  };
  WriteModel("deep.rdf", "mesh = deep.msh\n");
  // Exactly kMaxNodeDepth levels load; one more level makes the load fail and use the fallback.
  WriteMesh("deep.msh", OneRoot(chain(kMaxNodeDepth), false));
  EXPECT_EQ(RootName("deep.rdf"), "level");
  WriteMesh("deep.msh", OneRoot(chain(kMaxNodeDepth + 1), false));
  EXPECT_EQ(RootName("deep.rdf"), "wrong");
  EXPECT_TRUE(log.Contains("nodes nested too deep"));
}

TEST_F(ObjectLoaderTest, MissingModelsAndTheFallback) {
  EXPECT_EQ(RootName("missing.rdf"), "wrong");
  WriteModel("nomesh.rdf", "mesh = nothere.p3d\n");
  // A missing description gives the fallback, but a description whose mesh file is missing gives
  // no root at all.
  EXPECT_EQ(RootName("nomesh.rdf"), "(none)") << "a missing mesh file gives no root";
  WriteModel("animated.rdf", "mesh = anim;run,run.mesh\n");
  EXPECT_EQ(RootName("animated.rdf"), "(none)") << "an animated model none of whose files exist";

  // A fallback that cannot be loaded ends the search.
  WriteMeshBytes("wrong.p3d", {1, 2, 3});
  log.Clear();
  EXPECT_EQ(RootName("missing.rdf"), "(none)");
  EXPECT_TRUE(log.Contains("the fallback model cannot be loaded"));
  // With wrong.rdf gone, both the missing model and the fallback load to nothing.
  std::filesystem::remove("data/meshes/wrong.rdf");
  EXPECT_EQ(RootName("missing.rdf"), "(none)");
  EXPECT_EQ(RootName("wrong.rdf"), "(none)");
}

TEST_F(ObjectLoaderTest, LevelsOfDetailFollowTheRootAndCyclesEnd) {
  WriteMesh("tree.msh", OneRoot(BoxNode("tree"), false));
  WriteMesh("far.msh", OneRoot(BoxNode("far"), false));
  WriteModel("tree.rdf", "mesh = tree.msh\nlod = far.rdf, 80\nlod = null, 200\n");
  WriteModel("far.rdf", "mesh = far.msh\n");
  CPSmartPtr<CPGameObject> tree = Load("tree.rdf");
  ASSERT_TRUE(tree);
  const auto& lods = tree->GetAttachments();
  // Attachment 0 is the model itself at distance 0, followed by one attachment for each lod line
  // in order.
  ASSERT_EQ(lods.size(), 3u);
  EXPECT_EQ(lods[0].object.Get(), tree.Get());
  EXPECT_EQ(lods[0].distance, 0);
  ASSERT_TRUE(lods[1].object);
  EXPECT_EQ(lods[1].object->GetName(), "far");
  EXPECT_EQ(lods[1].distance, 80);
  // "null" leaves the entry empty while keeping its distance.
  EXPECT_FALSE(lods[2].object);
  EXPECT_EQ(lods[2].distance, 200);
  // Setting the position and the static flag on the root carries over to its level-of-detail
  // models.
  tree->SetPosition(PVector3(5, 6, 7));
  tree->SetStatic(false);
  ExpectClose(lods[1].object->GetPosition(), PVector3(5, 6, 7));
  EXPECT_FALSE(lods[1].object->IsStatic());

  WriteModel("a.rdf", "mesh = tree.msh\nlod = b.rdf, 10\n");
  // b.rdf points back to A.rdf, which is a.rdf under case folding and is still being loaded, and
  // then to itself. Both entries stay empty, so the chain ends.
  WriteModel("b.rdf", "mesh = far.msh\nlod = A.rdf, 20\nlod = b.rdf, 30\n");
  CPSmartPtr<CPGameObject> a = Load("a.rdf");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->GetAttachments().size(), 2u);
  CPSmartPtr<CPGameObject> b = a->GetAttachments()[1].object;
  ASSERT_TRUE(b);
  ASSERT_EQ(b->GetAttachments().size(), 3u);
  EXPECT_FALSE(b->GetAttachments()[1].object) << "a model being loaded is not loaded again";
  EXPECT_FALSE(b->GetAttachments()[2].object);
  EXPECT_TRUE(log.Contains("model refers to itself"));
}

TEST_F(ObjectLoaderTest, SpritesLightsAndLineData) {
  meshgen::Node post = BoxNode("post");
  post.children.push_back(BoxNode("head"));
  WriteMesh("post.p3d", OneRoot(post));
  WriteModel("post.rdf",
             "mesh = post.p3d\n"
             "sprite = glow, 1, 2, 3, 0.5, head, 0, 1, 0, 0.7\n"
             "sprite = stray, 0, 0, 0, 0.25, nothere\n"
             "light = lamp, head, x, 1, 2, 3, 0.5, 0.25, 1, 0.1, 12\n"
             "light = root lamp, post, x, 0, 0, 0, 1, 1, 1, 0, 5\n"
             "light = lost, , x, 0, 0, 0, 1, 1, 1, 0, 5\n"
             "linekeypoint = 1, 2, 3\n"
             "linekeypoint = 4, 5\n"
             "linecolor = ff102030\n"
             "[glow]\n"
             "param = lit\n"
             "shadow = 1\n");
  CPSmartPtr<CPGameObject> root = Load("post.rdf");
  ASSERT_TRUE(root);
  CPSmartPtr<CPGameObject> head = root->GetChild("head");
  ASSERT_TRUE(head);
  CPSmartPtr<CPGameObject> glow = head->GetChild("glow");
  ASSERT_TRUE(glow) << "a sprite hangs under its parent";
  EXPECT_EQ(glow->GetRenderKind(), RENDERKIND_SPRITE);
  EXPECT_FALSE(glow->IsStatic());
  EXPECT_EQ(glow->GetParam(), "lit") << "a sprite gets the section of its name";
  EXPECT_FALSE(glow->GetShadowMaterial()) << "sprites get no shadow material";
  ExpectClose(glow->GetPosition(), PVector3(1, 2, 3));
  EXPECT_TRUE(root->GetChild("stray")) << "a missing parent gives the root";

  CPSmartPtr<CPGameObject> lamp = head->GetChild("lamp");
  ASSERT_TRUE(lamp);
  ASSERT_EQ(lamp->GetRenderKind(), RENDERKIND_LIGHT);
  const PLight& record = static_cast<CPLight*>(lamp->GetRenderObject())->GetRecord();
  EXPECT_EQ(record.type, uint32_t(LIGHT_POINT));
  EXPECT_EQ(record.diffuse, (PColorValue{0.5f, 0.25f, 1, 0}));
  EXPECT_EQ(record.ambient, record.diffuse);
  EXPECT_FLOAT_EQ(record.attenuation1, 0.1f);
  EXPECT_FLOAT_EQ(record.range, 12);
  // A light's bounding box has the range as its half extent on every axis.
  ExpectClose(lamp->GetBoundingBox().GetHalf(), PVector3(12, 12, 12));
  ExpectClose(lamp->GetPosition(), PVector3(1, 2, 3));
  EXPECT_TRUE(root->GetChild("root lamp"));
  EXPECT_FALSE(root->FindChild("lost")) << "an empty light parent attaches nowhere";

  ASSERT_EQ(root->GetCablePoints().size(), 2u);
  // The key point "4, 5" lacks a third number, which reads as 0, giving (4, 5, 0).
  ExpectClose(root->GetCablePoints()[1], PVector3(4, 5, 0));
  EXPECT_EQ(root->GetCableColour(), 0xFF102030u);

  WriteModel("badcolour.rdf", "mesh = post.p3d\nlinecolor = zz\n");
  CPSmartPtr<CPGameObject> grey = Load("badcolour.rdf");
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->GetCableColour(), 0xFF4E4E4Eu) << "text that is no number keeps the default";
}

// The description's numbers read leniently (no number is 0), but a number
// beyond the range of data (text like 1e39 saturates) drops its entry.
TEST_F(ObjectLoaderTest, EntriesWithNumbersOutOfRangeAreSkipped) {
  WriteMesh("post.p3d", OneRoot(BoxNode("post")));
  const struct {
    const char* entry;
    const char* name;  // of the object the entry would make; "" for a key point
  } cases[] = {
      {"sprite = glow, 1e39, 0, 0, 1", "glow"},
      {"sprite = glow, 0, 0, 0, -1e30", "glow"},
      {"sprite = glow, 0, 0, 0, 1, post, 1e30, 0, 0, 0.5", "glow"},
      {"light = lamp, post, x, 0, 0, 0, 1, 1, 1, 0, 1e30", "lamp"},
      {"light = lamp, post, x, 0, 1e20, 0, 1, 1, 1, 0, 5", "lamp"},
      {"psystem = smoke, post, 0, 0, 1e30, 0.5, fire", "smoke"},
      {"psystem = smoke, post, 0, 0, 0, 1e30, fire", "smoke"},
      {"linekeypoint = 0, 1e30, 0", ""},
  };
  for (const auto& c : cases) {
    WriteModel("post.rdf", std::string("mesh = post.p3d\n") + c.entry + "\n");
    log.Clear();
    CPSmartPtr<CPGameObject> root = Load("post.rdf");
    ASSERT_TRUE(root) << c.entry;
    // An empty name marks the key point case, which makes no object; for it, only the empty point
    // list is checked.
    if (*c.name != 0) {
      EXPECT_FALSE(root->FindChild(c.name)) << c.entry;
    }
    EXPECT_TRUE(root->GetCablePoints().empty()) << c.entry;
    EXPECT_TRUE(log.Contains("post.rdf: ")) << c.entry;
    EXPECT_TRUE(log.Contains("has a number out of range, skipped")) << c.entry;
  }
  // Text that is no number still reads as 0, as the format has it.
  WriteModel("post.rdf", "mesh = post.p3d\nsprite = glow, x, 2, , 1\nlinekeypoint = a, 1, 2\n");
  log.Clear();
  CPSmartPtr<CPGameObject> root = Load("post.rdf");
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->FindChild("glow"));
  ExpectClose(root->FindChild("glow")->GetPosition(), PVector3(0, 2, 0));
  ASSERT_EQ(root->GetCablePoints().size(), 1u);
  EXPECT_FALSE(log.Contains("out of range"));
}

// "lod" entries that fan out at every level: eight per file, seven deep, took
// the game to 20 GB. One load makes at most kMaxModelsPerLoad models and says
// so once; the next load starts afresh.
TEST_F(ObjectLoaderTest, FanningLevelsOfDetailAreBoundedPerLoad) {
  WriteMesh("box.msh", OneRoot(BoxNode("box"), false));
  // Models fan0 to fan4 each have four lod lines to the next level, and fan5 has none. Loading
  // fan0 asks for 1364 nested models.
  for (int level = 0; level < 6; ++level) {
    std::string text = "mesh = box.msh\n";
    if (level < 5) {
      for (int i = 0; i < 4; ++i) {
        text += "lod = fan" + std::to_string(level + 1) + ".rdf, " + std::to_string(10 * i) + "\n";
      }
    }
    WriteModel("fan" + std::to_string(level) + ".rdf", text);
  }
  // Counts a model and, recursively, each model it attaches, skipping the empty entries and the
  // self-entry at attachment 0.
  const std::function<int(const CPGameObject&)> count = [&](const CPGameObject& model) {
    int models = 1;
    for (const auto& attachment : model.GetAttachments()) {
      if (attachment.object && attachment.object.Get() != &model) {
        models += count(*attachment.object);
      }
    }
    return models;
  };
  // The second load must hit the same limit and log the line again, which shows that the count
  // starts over with each load.
  for (int load = 0; load < 2; ++load) {
    log.Clear();
    CPSmartPtr<CPGameObject> root = Load("fan0.rdf");
    ASSERT_TRUE(root);
    EXPECT_EQ(count(*root), kMaxModelsPerLoad) << "4 + 16 + 64 + 256 + 1024 nested models asked";
    const std::string line = "fan0.rdf: more than 256 models in one load, the rest skipped";
    const size_t first = log.Text().find(line);
    EXPECT_NE(first, std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find(line, first + 1), std::string::npos) << "logged once";
  }
  log.Clear();
  // fan4 makes only itself and four fan5 models, which is under the limit, so nothing is logged.
  CPSmartPtr<CPGameObject> small = Load("fan4.rdf");
  ASSERT_TRUE(small);
  EXPECT_FALSE(log.Contains("models in one load"));
}

TEST_F(ObjectLoaderTest, EmptyModelAndDescription) {
  WriteModel("marker.rdf",
             "mesh = empty\n"
             "description = marker.xml\n"
             "sprite = dot, 0, 0, 1, 2\n");
  TempDir::WriteFile("data/descriptions/marker.xml", "<marker height=\"3\"/>");
  CPSmartPtr<CPGameObject> root = Load("marker.rdf");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "empty");
  EXPECT_EQ(root->GetRenderKind(), RENDERKIND_NONE);
  CPSmartPtr<CPGameObject> dot = root->GetChild("dot");
  ASSERT_TRUE(dot);
  EXPECT_TRUE(dot->IsStatic()) << "empty-model sprites keep the default";
  // The sprite's fifth number, 2, becomes its bounding box's half extent on every axis.
  ExpectClose(dot->GetBoundingBox().GetHalf(), PVector3(2, 2, 2));
  EXPECT_EQ(root->GetDescriptionName(), "marker.xml");
  ASSERT_TRUE(root->GetDescription().RootElement());
  EXPECT_STREQ(root->GetDescription().RootElement()->Attribute("height"), "3");
}

TEST_F(ObjectLoaderTest, LoadingAndDeletingLeavesNoObjectsBehind) {
  meshgen::Node node = BoxNode("crate");
  node.children.push_back(BoxNode("lid"));
  WriteMesh("crate.p3d", OneRoot(node));
  WriteMesh("far.msh", OneRoot(BoxNode("far"), false));
  WriteModel("far.rdf", "mesh = far.msh\n");
  WriteModel("crate.rdf",
             "mesh = crate.p3d\nlod = far.rdf, 50\n"
             "sprite = s, 0, 0, 1, 1, lid\nlight = l, crate, x, 0, 0, 0, 1, 1, 1, 0, 3\n");
  // One load and delete runs before the count is taken, so that whatever the first load leaves in
  // place is in the baseline.
  CPGameObject* first = loader.Load("crate.rdf", 20).Get();
  delete first;
  const size_t before = GetLiveObjectCount();
  for (int i = 0; i < 100; ++i) {
    CPGameObject* root = loader.Load("crate.rdf", 20).Get();
    ASSERT_TRUE(root);
    {
      CPGameObject copy("copy");
      // A copy made from the loaded tree and destroyed at the end of the block must leave no
      // objects behind either.
      copy.CopyFrom(*root);
    }
    delete root;
  }
  // After 100 rounds of loading, copying and deleting, the number of live objects must be back to
  // the baseline.
  EXPECT_EQ(GetLiveObjectCount(), before);
}

TEST_F(ObjectLoaderTest, ParticleSystemsHangUnderTheirParentAndSnowNeedsWeather) {
  meshgen::Node post = BoxNode("post");
  post.children.push_back(BoxNode("head"));
  WriteMesh("post.p3d", OneRoot(post));
  WriteModel("smoke.rdf",
             "mesh = post.p3d\n"
             "psystem = smoke, head, 1, 2, 3, 0.25, smoke_a, smoke_b\n"
             "psystem = snow, post, 0, 0, 9, 1, flakes\n"
             "psystem = lost, , 0, 0, 0, 1\n");
  CPSmartPtr<CPGameObject> root = Load("smoke.rdf");
  ASSERT_TRUE(root);
  CPSmartPtr<CPGameObject> smoke = root->GetChild("head")->GetChild("smoke");
  ASSERT_TRUE(smoke);
  ASSERT_EQ(smoke->GetRenderKind(), RENDERKIND_PSYSTEM);
  auto* system = static_cast<CPParticleSystem*>(smoke->GetRenderObject());
  EXPECT_EQ(system->GetNames(), (std::vector<std::string>{"smoke_a", "smoke_b"}));
  EXPECT_FLOAT_EQ(system->GetInterval(), 0.25f);
  EXPECT_EQ(system->GetOwner(), smoke.Get());
  EXPECT_FALSE(smoke->CastsShadow());
  ExpectClose(smoke->GetPosition(), PVector3(1, 2, 3));
  EXPECT_TRUE(root->GetChild("snow"));
  EXPECT_FALSE(root->FindChild("lost")) << "an empty parent attaches nowhere";

  // With weather 0 the snow system is left out, while the smoke system is still made.
  g_Settings.weather = 0;
  CPSmartPtr<CPGameObject> dry = Load("smoke.rdf");
  EXPECT_FALSE(dry->FindChild("snow"));
  EXPECT_TRUE(dry->FindChild("smoke"));

  CPSmartPtr<CPGameObject> made = loader.CreateParticleObject({"spark"}, 0.5f);
  m_roots.push_back(made.Get());
  EXPECT_EQ(made->GetName(), "psystem");
  EXPECT_EQ(made->GetRenderKind(), RENDERKIND_PSYSTEM);
  // The created object's half extent equals the 0.5 that was passed in.
  ExpectClose(made->GetBoundingBox().GetHalf(), PVector3(0.5f, 0.5f, 0.5f));
}

// A model whose files are there but cannot be opened is no missing model: the
// log gives the system's reason (here every file descriptor is taken).
TEST_F(ObjectLoaderTest, AModelThatCannotBeOpenedSaysWhy) {
  WriteModel("crate.rdf", "mesh = wrong.p3d\n");
  // Loaded once first, so that nothing but the files needs a descriptor the
  // second time (the sanitizers' runtime looks up a type once).
  ASSERT_EQ(RootName("crate.rdf"), "wrong");
  log.Clear();
  // A low limit keeps the descriptors to take few.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  // Duplicates stdin until dup fails at the lowered limit, which leaves no descriptor free for the
  // load.
  for (int fd = dup(0); fd >= 0; fd = dup(0)) {
    taken.push_back(fd);
  }
  // The result is stored first, and the descriptors are closed and the old limit restored before
  // any check. A failing check then cannot leave the process without descriptors.
  const std::string root = RootName("crate.rdf");
  for (int fd : taken) {
    close(fd);
  }
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(root, "(none)");
  EXPECT_TRUE(log.Contains("Cannot open data\\meshes\\crate.rdf: Too many open files\n"))
      << log.Text();
  EXPECT_TRUE(log.Contains("crate.rdf: model description cannot be read\n")) << log.Text();
  EXPECT_FALSE(log.Contains("not found")) << log.Text();
}

// A description saved as UTF-16 is refused by its name.
TEST_F(ObjectLoaderTest, AUtf16DescriptionIsNamedInTheLog) {
  // The first two bytes are the UTF-16 little-endian byte order mark, followed by "m=" in UTF-16.
  WriteModel("crate.rdf", std::string("\xFF\xFEm\0=\0", 6));
  RootName("crate.rdf");
  EXPECT_TRUE(log.Contains("Data\\Meshes\\crate.rdf is UTF-16 text")) << log.Text();
}
