/*
 * Checks CPLevelBranch, which is built from a list of objects and then split into a tree of nodes,
 * against plain walks over the same objects and against small hand-made layouts. The fixture owns
 * each object in m_objects and keeps raw pointers to them in m_list, the list handed to Build, so
 * tests that rebuild clear both together. Each tree test calls Build and then Split(0) before it
 * queries or draws. SetUp restores default settings, so the draw test sees the default distance of
 * 200, and the last test installs its own physics world link to see what the tree registers.
 */
#include "world/PLevelBranch.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <unordered_set>
#include <vector>

#include "RandomRay.h"
#include "Render/PBaseCamera.h"
#include "Render/PMaterial.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "engine/PConfig.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"
#include "world/PPhysicsWorldLink.h"
#include "world/PRay.h"

namespace {

// Scattered box objects; each has the same own and collision box.
class LevelBranchTest : public ::testing::Test {
 protected:
  // Settings are global, so each test starts from a fresh CPSettings rather than whatever an
  // earlier test left.
  void SetUp() override { g_Settings = CPSettings(); }

  // An object without a visual gets no render object, and the registration test shows Build then
  // leaves it inactive. An empty name gives "box" plus the index, so names are unique unless a
  // test passes its own, as the tunnel test does with a repeated "tunnel".
  CPGameObject* Add(const PVector3& position, const PVector3& half, bool isStatic = true,
                    bool visual = true, const std::string& name = "") {
    m_objects.push_back(std::make_unique<CPGameObject>(
        name.empty() ? "box" + std::to_string(m_objects.size()) : name));
    CPGameObject* object = m_objects.back().get();
    if (visual) {
      object->SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(object));
    }
    object->SetBoundingBox(CPBoundingBox(PVector3(), half));
    object->AddCollisionBox(CPBoundingBox(PVector3(), half));
    object->SetPosition(position);
    // UpdateTransform comes after the boxes and the position; the sticking-out test calls it again
    // after adding a box, so the derived query and cull boxes follow this call rather than the
    // setters.
    object->UpdateTransform();
    object->SetStatic(isStatic);
    m_list.push_back(object);
    return object;
  }

  // Centres fall between -100 and 100 in x and y and between 0 and 10 in z, with half sizes from
  // 0.2 to 4; a fixed seed builds the same layout on every run.
  void Scatter(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-100, 100), height(0, 10), size(0.2f, 4);
    for (int i = 0; i < count; ++i) {
      Add(PVector3(place(random), place(random), height(random)),
          PVector3(size(random), size(random), size(random)));
    }
  }

  std::vector<std::unique_ptr<CPGameObject>> m_objects;
  CPLevelBranch::ObjectList m_list;
};

// A node without a first child is a leaf; an inner node is taken to have both children.
int CountLeaves(const CPLevelBranch& node) {
  if (!node.GetFirstChild()) {
    return 1;
  }
  return CountLeaves(*node.GetFirstChild()) + CountLeaves(*node.GetSecondChild());
}

}  // namespace

TEST_F(LevelBranchTest, RayTestsMatchAWalkOverEveryObject) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    // m_list points into m_objects, so both are cleared before the next seed's layout.
    m_objects.clear();
    m_list.clear();
    Scatter(seed, 150);
    CPLevelBranch root;
    root.Build(m_list);
    root.Split(0);
    // More than 50 leaves from 150 objects makes sure the rays go through a deep tree and not one
    // big leaf.
    ASSERT_GT(CountLeaves(root), 50) << "seed " << seed;

    std::mt19937 random(seed * 7919u);
    std::uniform_real_distribution<float> place(-120, 120), height(-2, 12), length(5, 300);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
      CPRay tree = RandomRay(random, place, height, length);
      // Both copies start from the same ray; a hit writes its distance into the ray, as the
      // sticking-out test shows with 20 becoming 9.
      CPRay walk = tree;
      const bool treeHit = root.RayTest(tree);
      bool walkHit = false;
      for (const auto& object : m_list) {
        // The call comes before || so every object is tested, even after a hit.
        walkHit = object->RayTest(walk) || walkHit;
      }
      ASSERT_EQ(treeHit, walkHit) << "seed " << seed << " ray " << i;
      EXPECT_EQ(tree.hitObject, walk.hitObject) << "seed " << seed << " ray " << i;
      // Lengths are compared within a few units in the last place, not bit for bit.
      EXPECT_FLOAT_EQ(tree.length, walk.length) << "seed " << seed << " ray " << i;
      hits += treeHit;
    }
    EXPECT_GT(hits, 20) << "the fixture should be hit often enough to mean something";
  }
}

TEST_F(LevelBranchTest, SphereQueriesMatchAWalkOverEveryObject) {
  for (uint32_t seed : {5u, 6u, 7u}) {
    m_objects.clear();
    m_list.clear();
    Scatter(seed, 120);
    CPLevelBranch root;
    root.Build(m_list);
    root.Split(0);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-110, 110), radius(0, 40);
    for (int i = 0; i < 200; ++i) {
      // Centre z is scaled to between -5.5 and 5.5, around the boxes' heights, and the radius may
      // be 0.
      const PVector3 centre(place(random), place(random), place(random) * 0.05f);
      const float r = radius(random);
      std::vector<CPGameObject*> answered;
      root.QueryBox(centre, r, answered);
      // Compared as sets, so neither the order of answered nor a repeated entry in it is checked.
      const std::unordered_set<CPGameObject*> found(answered.begin(), answered.end());
      std::unordered_set<CPGameObject*> expected;
      for (const auto& object : m_list) {
        // The expected answer uses the query box, which covers collision, not the cull box.
        if (object->GetQueryBox().IntersectsSphere(centre, r)) {
          expected.insert(object.Get());
        }
      }
      EXPECT_EQ(found, expected) << "seed " << seed << " query " << i;
    }
  }
}

// Collision may stick out of what is drawn (a hill's ground boxes reach
// below its mesh): rays and sphere queries find the object by both boxes.
TEST_F(LevelBranchTest, CollisionStickingOutOfTheDrawnBoxIsFoundByRaysAndSpheres) {
  CPGameObject* post = Add(PVector3(0, 0, 0), PVector3(1, 1, 1));
  // The extra collision box is centred at z 6 with half size 1, so the query box reaches z 7 while
  // the cull box stays at 1.
  post->AddCollisionBox(CPBoundingBox(PVector3(0, 0, 6), PVector3(1, 1, 1)));
  post->SetPosition(PVector3(0, 0, 0));
  post->UpdateTransform();
  ASSERT_FLOAT_EQ(post->GetQueryBox().max.z, 7);
  ASSERT_FLOAT_EQ(post->GetCullBox().max.z, 1);
  // A second box 50 units away gives the root two centres to split on.
  Add(PVector3(50, 0, 0), PVector3(1, 1, 1));
  CPLevelBranch root;
  root.Build(m_list);
  root.Split(0);
  ASSERT_NE(root.GetFirstChild(), nullptr);

  CPRay ray;
  ray.origin = PVector3(-10, 0, 6);
  ray.direction = PVector3(1, 0, 0);
  // The ray runs at z 6 from x -10 and meets the upper box's face at x -1, a distance of 9.
  ray.length = 20;
  ASSERT_TRUE(root.RayTest(ray)) << "the ray meets only the part above the drawn box";
  EXPECT_EQ(ray.hitObject, post);
  EXPECT_FLOAT_EQ(ray.length, 9);

  std::vector<CPGameObject*> found;
  // The sphere reaches down only to z 6.9, so it touches the upper collision box and not the drawn
  // one.
  root.QueryBox(PVector3(0, 0, 7.5f), 0.6f, found);
  EXPECT_EQ(found, std::vector<CPGameObject*>{post});
}

TEST_F(LevelBranchTest, BuildingRegistersEveryObjectAndSortsByStaticFlag) {
  CPGameObject* fixed = Add(PVector3(0, 0, 0), PVector3(1, 1, 1), true);
  CPGameObject* moving = Add(PVector3(10, 0, 0), PVector3(1, 1, 1), false);
  CPGameObject* helper = Add(PVector3(5, 0, 0), PVector3(1, 1, 1), true, false);
  CPLevelBranch root;
  root.Build(m_list);
  // The static list has two entries although helper is not active, so sorting goes by the static
  // flag alone.
  EXPECT_EQ(root.GetStaticObjects().size(), 2u);
  EXPECT_FALSE(helper->IsActive()) << "an object without a visual is not registered";
  EXPECT_EQ(root.GetDynamicObjects().size(), 1u);
  EXPECT_TRUE(fixed->IsActive());
  EXPECT_TRUE(moving->IsActive());
  // The root box spans from fixed's face at -1 to moving's at 11; helper at 5 lies inside.
  EXPECT_FLOAT_EQ(root.GetBox().min.x, -1);
  EXPECT_FLOAT_EQ(root.GetBox().max.x, 11);
  root.DeactivateAll();
  EXPECT_TRUE(fixed->IsActive()) << "static objects stay active";
  EXPECT_FALSE(moving->IsActive());
}

TEST_F(LevelBranchTest, SplitsAlongTheFirstSeparatingAxisAndKeepsCoincidentCentresTogether) {
  Add(PVector3(5, 5, 0), PVector3(1, 1, 1));
  Add(PVector3(5, 5, 0), PVector3(2, 2, 2));
  Add(PVector3(5, -5, 0), PVector3(1, 1, 1));
  CPLevelBranch root;
  root.Build(m_list);
  root.Split(0);
  // x does not separate (all centres share x); y does.
  ASSERT_NE(root.GetFirstChild(), nullptr);
  // The first child holds the two boxes at y 5, the larger y.
  EXPECT_EQ(root.GetFirstChild()->GetObjects().size(), 2u);
  EXPECT_EQ(root.GetSecondChild()->GetObjects().size(), 1u);
  // Two objects with the same centre cannot be separated, so their node stays a leaf.
  EXPECT_EQ(root.GetFirstChild()->GetFirstChild(), nullptr) << "coincident centres form a leaf";
}

TEST_F(LevelBranchTest, EmptyAndSingleNodesAreLeavesAndAnswerNothingWrong) {
  CPLevelBranch empty;
  // Build and Split accept an empty list.
  empty.Build({});
  empty.Split(0);
  CPRay ray;
  ray.direction = PVector3(1, 0, 0);
  ray.length = 100;
  EXPECT_FALSE(empty.RayTest(ray));
  std::vector<CPGameObject*> found;
  // Even a radius of 1000 finds nothing in an empty node.
  empty.QueryBox(PVector3(), 1000, found);
  EXPECT_TRUE(found.empty());

  CPGameObject* box = Add(PVector3(0, 0, 0), PVector3(1, 1, 1));
  CPLevelBranch single;
  single.Build(m_list);
  single.Split(0);
  // A single object makes a leaf at once.
  EXPECT_EQ(single.GetFirstChild(), nullptr);
  // A ray starting inside the box hits it at length 0.
  EXPECT_TRUE(single.RayTest(ray));
  EXPECT_EQ(ray.hitObject, box);
  EXPECT_FLOAT_EQ(ray.length, 0);
}

TEST_F(LevelBranchTest, ALongChainStopsSplittingAtTheDepthLimit) {
  // Centres at 2^i along x: each split peels off one object.
  for (int i = 0; i < 80; ++i) {
    // i % 30 keeps the shift within a 32-bit int (at most 1 << 29), and adding i keeps centres
    // apart after the shift wraps: i = 0 gives 1, i = 30 gives 31.
    Add(PVector3(float(1 << (i % 30)) + float(i), 0, 0), PVector3(0.5f, 0.5f, 0.5f));
  }
  CPLevelBranch root;
  root.Build(m_list);
  root.Split(0);
  int depth = 0;
  // The walk follows the child with more objects, the second one on a tie, counting the steps down
  // to a leaf.
  for (const CPLevelBranch* node = &root; node->GetFirstChild(); ++depth) {
    node = node->GetFirstChild()->GetObjects().size() > node->GetSecondChild()->GetObjects().size()
               ? node->GetFirstChild()
               : node->GetSecondChild();
  }
  EXPECT_LE(depth, kMaxLevelTreeDepth);
}

TEST_F(LevelBranchTest, LeavesDrawTheLevelOfDetailForTheDistanceAndCutBeyondIt) {
  std::vector<std::unique_ptr<CPMaterial>> materials;
  for (int order = 1; order <= 4; ++order) {
    // Four materials with orders 1 to 4, told apart only by pointer in the checks.
    materials.push_back(std::make_unique<CPMaterial>(order, nullptr, nullptr));
  }
  const CPMaterial* full = materials[0].get();
  const CPMaterial* near = materials[1].get();
  const CPMaterial* far = materials[2].get();
  const CPMaterial* plain = materials[3].get();
  // The render object is taken to be the CPRenderObject that Add creates.
  const auto paint = [](CPGameObject* object, const CPMaterial* material) {
    dynamic_cast<CPRenderObject*>(object->GetRenderObject())
        ->SetMaterial(const_cast<CPMaterial*>(material));
  };
  // A tower with entries for 100 and 150 metres (which it owns), and a box
  // without a list.
  CPGameObject* tower = Add(PVector3(0, 0, 0), PVector3(1, 1, 1));
  CPGameObject* box = Add(PVector3(0, 5, 0), PVector3(1, 1, 1));
  paint(tower, full);
  paint(box, plain);
  // The tower is its own entry at distance 0, drawn with full up to the first listed distance.
  tower->AddAttachment(tower, 0);
  for (const auto& [distance, material] : {std::pair{100, near}, std::pair{150, far}}) {
    auto* entry = new CPGameObject("tower" + std::to_string(distance));
    entry->SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(entry));
    paint(entry, material);
    tower->AddAttachment(entry, distance);
  }
  CPLevelBranch root;
  root.Build(m_list);
  root.Split(0);

  // The "distance" setting is 200 by default.
  const struct {
    float distance;
    const CPMaterial* tower;  // null: not drawn
  } cases[] = {{50, full}, {100, full}, {120, near},    {150, near},
               {180, far}, {200, far},  {201, nullptr}, {400, nullptr}};
  for (const auto& c : cases) {
    CPPerspectiveCamera camera;
    // The eye sits c.distance from the tower along -x; the box at y 5 is slightly farther, and the
    // far plane at 1000 cuts neither.
    camera.SetEye(PVector3(-c.distance, 0, 0));
    camera.SetTarget(PVector3(0, 0, 0));
    camera.SetUp(PVector3(0, 0, 1));
    camera.SetFov(1);
    camera.SetNear(1);
    camera.SetFar(1000);
    camera.Update();
    CPRenderBlock block;
    root.Draw(camera, block);
    std::set<const CPMaterial*> drawn;
    for (CPIVBlock* batch : block.GetFrameBatches()) {
      for (const auto& renderable : batch->GetRenderables()) {
        drawn.insert(renderable->GetMaterial().Get());
      }
    }
    EXPECT_TRUE(drawn.count(plain)) << c.distance << ": no list, drawn at any distance";
    // Two materials means the tower drew only one of its entries, besides the plain box.
    EXPECT_EQ(drawn.size(), c.tower ? 2u : 1u) << c.distance;
    if (c.tower) {
      EXPECT_TRUE(drawn.count(c.tower)) << c.distance;
    }
    block.EndFrame();
  }
}

namespace {

// Records the material of every attachment and gives each a kinematic body.
class MaterialWorld : public CPPhysicsWorldLink {
 public:
  // Setting itself as the global link in the constructor and clearing it in the destructor ties
  // the link to the test's scope.
  MaterialWorld() { CPPhysicsWorldLink::Set(this); }
  ~MaterialWorld() { CPPhysicsWorldLink::Set(nullptr); }
  void AttachObject(CPGameObject* object, bool, int32_t material) override {
    materials[object->GetName()].push_back(material);
    // Bodies are numbered from 101, so no attached body is 0, which the slot check reads as empty.
    object->GetPhysicData()->SetAnimatedBody(++m_nextBody);
  }
  void DetachObject(CPPhysicData* data) override { data->ForgetBodies(); }
  void ForgetPhysicData(CPPhysicData* data) override { data->ForgetBodies(); }
  IPhysicsSimulator* GetSimulator() const override { return nullptr; }
  void RegisterObject(CPGameObject*) override {}
  void UnregisterObject(CPGameObject*) override {}
  void OnObjectDamaged(CPGameObject*, float) override {}

  std::map<std::string, std::vector<int32_t>> materials;

 private:
  PBodyHandle m_nextBody = 100;
};

}  // namespace

TEST_F(LevelBranchTest, TunnelsGetTheirMaterialOnceAndFillOneSlotEach) {
  MaterialWorld world;
  // Tunnel slots are static, so they are cleared before and after the test to keep other tests out
  // of them.
  CPLevelBranch::ResetTunnelSlots();
  // Objects stand at x 0, 10, up to 40: a tunnel with collision and physics data gets material 3,
  // other names get 2, tunnel2 included, and a tunnel lacking either collision or physics data is
  // not attached.
  const struct {
    const char* name;
    bool collision;
    bool physics;
    std::vector<int32_t> materials;
  } cases[] = {{"tunnel", true, true, {3}},
               {"rock", true, true, {2}},
               {"tunnel2", true, true, {2}},
               {"tunnel", false, true, {}},
               {"tunnel", true, false, {}}};
  std::vector<CPGameObject*> objects;
  for (size_t i = 0; i < std::size(cases); ++i) {
    CPGameObject* object =
        Add(PVector3(float(i) * 10, 0, 0), PVector3(1, 1, 1), true, true, cases[i].name);
    object->SetCollision(cases[i].collision);
    if (cases[i].physics) {
      object->SetPhysicData(new CPPhysicData(object));
    }
    objects.push_back(object);
  }
  // Registered by the root and again by every candidate half of the split.
  CPLevelBranch root;
  root.Build(m_list);
  root.Split(0);
  // Three objects share the name "tunnel", so their lists are joined; only the first adds an
  // entry.
  std::map<std::string, std::vector<int32_t>> expected;
  for (const auto& c : cases) {
    auto& list = expected[c.name];
    list.insert(list.end(), c.materials.begin(), c.materials.end());
  }
  EXPECT_EQ(world.materials["tunnel"], expected["tunnel"]) << "attached once, material 3";
  EXPECT_EQ(world.materials["rock"], expected["rock"]);
  EXPECT_EQ(world.materials["tunnel2"], expected["tunnel2"]) << "only the exact name";
  // One slot for the one tunnel body, however often it was registered.
  EXPECT_EQ(CPLevelBranch::GetTunnelBody(0), objects[0]->GetPhysicData()->GetAnimatedBody());
  // No second slot is filled by the tunnels without collision or physics data.
  EXPECT_EQ(CPLevelBranch::GetTunnelBody(1), 0u);
  CPLevelBranch::ResetTunnelSlots();
}
