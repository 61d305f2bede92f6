// The static-scene quadtree: the depth "quadlevels" gives, where objects go
// (split lines and heights outside the root's box included), which leaves
// the view volume and its reach at the drawing distance (to the nearest point
// of a leaf's box) let through, and the level of detail it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Render/PQuadTree.h"
#include "Render/SceneFixture.h"

namespace {

class QuadTreeTest : public SceneTest {
 protected:
  CPGameObject* At(const PVector3& position) {
    CPGameObject* object = Mesh("prop", Material(20, "red.fx"));
    object->SetPosition(position);
    object->UpdateTransform();
    return object;
  }

  // The leaf holding the object; null when none does.
  static const CPQuadTree* LeafOf(const CPQuadTree& node, const CPRenderNode* object) {
    if (node.IsLeaf()) {
      for (const auto& held : node.GetObjects()) {
        if (held.Get() == object) {
          return &node;
        }
      }
      return nullptr;
    }
    for (int i = 0; i < CPQuadTree::kChildCount; ++i) {
      if (const CPQuadTree* leaf = LeafOf(*node.GetChild(i), object)) {
        return leaf;
      }
    }
    return nullptr;
  }

  static int LeafCount(const CPQuadTree& node) {
    if (node.IsLeaf()) {
      return 1;
    }
    int count = 0;
    for (int i = 0; i < CPQuadTree::kChildCount; ++i) {
      count += LeafCount(*node.GetChild(i));
    }
    return count;
  }

  size_t Submitted() {
    size_t count = 0;
    for (const CPIVBlock* batch : Block().GetFrameBatches()) {
      count += batch->GetRenderables().size();
    }
    Block().EndFrame();
    return count;
  }

  CPPerspectiveCamera m_camera;
};

TEST_F(QuadTreeTest, DepthComesFromQuadlevelsWithinItsBounds) {
  struct Case {
    int quadlevels;
    int depth;
  };
  for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{100, 8}}) {
    g_Settings.quadlevels = c.quadlevels;
    EXPECT_EQ(CPQuadTree::GetDepth(), c.depth) << c.quadlevels;
  }
  g_Settings.quadlevels = 2;
  CPQuadTree root;
  root.SetBounds(PVector3(0, 0, 0), PVector3(100, 100, 100));
  root.Build({At(PVector3(10, 10, 0))}, 0);
  EXPECT_EQ(LeafCount(root), 16);
}

TEST_F(QuadTreeTest, ObjectsGoToTheirQuadrantAndNoneIsLost) {
  g_Settings.quadlevels = 1;
  CPGameObject* sw = At(PVector3(-50, -50, 0));
  CPGameObject* ne = At(PVector3(50, 50, 0));
  CPGameObject* se = At(PVector3(50, -50, 0));
  CPGameObject* nw = At(PVector3(-50, 50, 0));
  CPGameObject* onSplit = At(PVector3(0, 30, 0));
  CPGameObject* onCentre = At(PVector3(0, 0, 0));
  CPGameObject* high = At(PVector3(-40, -40, 500));
  CPGameObject* outside = At(PVector3(300, -20, 0));
  CPQuadTree root;
  root.SetBounds(PVector3(0, 0, 0), PVector3(100, 100, 100));
  root.Build({sw, ne, se, nw, onSplit, onCentre, high, outside}, 0);
  ASSERT_FALSE(root.IsLeaf());
  EXPECT_EQ(LeafOf(root, sw), root.GetChild(0));
  EXPECT_EQ(LeafOf(root, ne), root.GetChild(1));
  EXPECT_EQ(LeafOf(root, se), root.GetChild(2));
  EXPECT_EQ(LeafOf(root, nw), root.GetChild(3));
  EXPECT_EQ(LeafOf(root, high), root.GetChild(0)) << "above the box: its quadrant below";
  EXPECT_EQ(LeafOf(root, outside), root.GetChild(2)) << "beside the box: the nearest quadrant";
  EXPECT_NE(LeafOf(root, onSplit), nullptr);
  EXPECT_NE(LeafOf(root, onCentre), nullptr);
  // Every box fits what is below it.
  EXPECT_GE(root.GetChild(0)->GetBox().max.z, 500.0f);
  EXPECT_GE(root.GetBox().max.x, 300.0f);

  // All of them are drawn when everything is in view.
  g_Settings.distance = 100000;
  AimMainCamera(m_camera, PVector3(0, -2000, 1000), PVector3(0, 0, 0), 1.2f, 100000);
  root.Draw(m_camera);
  EXPECT_EQ(Submitted(), 8u);
}

// Positions whose distances overflow or are not numbers chose no quadrant and
// were written before the first list; each lands in a leaf.
TEST_F(QuadTreeTest, PositionsBeyondNumbersStillLandInALeaf) {
  g_Settings.quadlevels = 2;
  const float nan = std::nanf("");
  const struct {
    const char* what;
    PVector3 position;
  } cases[] = {
      {"y at 1e20", PVector3(10, 1e20f, 0)},       {"x at -1e30", PVector3(-1e30f, 5, 0)},
      {"y at infinity", PVector3(0, INFINITY, 0)}, {"x at NaN", PVector3(nan, 10, 0)},
      {"all NaN", PVector3(nan, nan, nan)},
  };
  for (const auto& c : cases) {
    CPGameObject* odd = At(c.position);
    CPGameObject* plain = At(PVector3(20, 20, 0));
    CPQuadTree root;
    root.SetBounds(PVector3(0, 0, 0), PVector3(100, 100, 100));
    root.Build({odd, plain}, 0);
    EXPECT_NE(LeafOf(root, odd), nullptr) << c.what;
    EXPECT_NE(LeafOf(root, plain), nullptr) << c.what;
  }
  // Far out on one side, the quadrant on that side.
  g_Settings.quadlevels = 1;
  CPGameObject* east = At(PVector3(1e20f, -5, 0));
  CPQuadTree root;
  root.SetBounds(PVector3(0, 0, 0), PVector3(100, 100, 100));
  root.Build({east}, 0);
  EXPECT_EQ(LeafOf(root, east), root.GetChild(2));
}

TEST_F(QuadTreeTest, LeavesAreCulledByViewAndReach) {
  // Small leaves (2 m boxes) at the given centres, and a long one (a
  // terrain's) from y 200 to 1000 whose centre lies far beyond the distance;
  // a root that is never tested holds each. The eye stands at the origin
  // looking along +y with the level's field of view, its far plane at the
  // drawing distance unless the case says otherwise.
  const auto leafAt = [&](const PVector3& centre, const PVector3& half) {
    auto root = std::make_unique<CPQuadTree>();
    auto leaf = std::make_unique<CPQuadTree>();
    leaf->SetBounds(centre, half);
    leaf->AddObject(At(centre));
    root->SetChild(0, std::move(leaf));
    return root;
  };
  struct Case {
    const char* name;
    PVector3 centre;
    PVector3 half;
    int distance;
    float farPlane;
    size_t drawn;
  };
  const PVector3 small(1, 1, 1);
  for (const Case& c : {
           Case{"ahead, in reach", PVector3(0, 150, 0), small, 200, 200, 1},
           Case{"past the far plane", PVector3(0, 250, 0), small, 200, 200, 0},
           // 39 degrees off the view's axis, 205 m away but 160 m deep: the
           // view shows it, and a cut at the distance itself left it out.
           Case{"at the side, past the distance", PVector3(130, 160, 0), small, 200, 200, 1},
           Case{"behind the camera", PVector3(0, -50, 0), small, 500, 500, 0},
           // A far plane beyond the distance: the cut still holds, at the
           // view's reach (1.7 to 2 times the distance here).
           Case{"within the far plane and the reach", PVector3(0, 300, 0), small, 200, 2000, 1},
           Case{"within the far plane, past the reach", PVector3(0, 500, 0), small, 200, 2000, 0},
           Case{"a long leaf centred 600 m away", PVector3(0, 600, 0), PVector3(10, 400, 1), 250,
                250, 1},
       }) {
    SCOPED_TRACE(c.name);
    const auto root = leafAt(c.centre, c.half);
    g_Settings.distance = c.distance;
    AimMainCamera(m_camera, PVector3(0, 0, 0), PVector3(0, 100, 0), kPi / 2, c.farPlane);
    root->Draw(m_camera);
    EXPECT_EQ(Submitted(), c.drawn);
  }
}

TEST_F(QuadTreeTest, DrawsIntoTheBlockItIsGiven) {
  g_Settings.quadlevels = 1;
  g_Settings.distance = 1000;
  CPGameObject* prop = At(PVector3(20, 20, 0));
  CPQuadTree root;
  root.SetBounds(PVector3(0, 0, 0), PVector3(100, 100, 100));
  root.Build({prop}, 0);
  CPRenderBlock* block = m_render->CreateStaticBlock(0, 0);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->BeginStatic());
  ASSERT_TRUE(block->AddStaticObject(prop));
  block->EndStatic();
  AimMainCamera(m_camera, PVector3(0, -200, 50), PVector3(0, 0, 0), 1.2f, 1000);
  root.Draw(m_camera, block);
  EXPECT_EQ(block->GetFrameBatches().size(), 1u);
  EXPECT_EQ(Submitted(), 0u) << "nothing went to the dynamic block";
}

TEST_F(QuadTreeTest, StaticObjectsAreDrawnAtTheirLevelOfDetailAsTheLevelsTreeDrawsThem) {
  // A tree with a far model from 100 m on, and a moving flag; both in one
  // leaf. The quadtree once drew the near model at any distance.
  g_Settings.quadlevels = 1;
  g_Settings.distance = 400;
  CPGameObject* tree = Mesh("tree", Material(20, "red.fx"));
  CPGameObject* far = Mesh("tree_far", Material(20, "green.fx"));
  for (auto& owned : m_objects) {
    if (owned.get() == far) {
      (void)owned.release();  // the tree owns its levels of detail
    }
  }
  std::erase_if(m_objects, [](const auto& owned) { return !owned; });
  tree->AddAttachment(tree, 0);
  tree->AddAttachment(far, 100);
  tree->SetPosition(PVector3(100, 100, 0));
  tree->UpdateTransform();
  CPGameObject* flag = At(PVector3(100, 500, 0));
  flag->SetStatic(false);
  CPQuadTree root;
  root.SetBounds(PVector3(0, 0, 0), PVector3(1000, 1000, 100));
  root.Build({tree, flag}, 0);
  ASSERT_EQ(LeafOf(root, tree), LeafOf(root, flag));

  const CPRenderable* near = dynamic_cast<CPRenderable*>(tree->GetRenderObject());
  const CPRenderable* farModel = dynamic_cast<CPRenderable*>(far->GetRenderObject());
  const CPRenderable* moving = dynamic_cast<CPRenderable*>(flag->GetRenderObject());
  struct Case {
    float eyeY;  // the eye at (100, eyeY, 2) looks along -y
    std::set<const CPRenderable*> drawn;
  };
  for (const Case& c : {
           Case{150, {near, moving}},      // 50 m from the tree
           Case{250, {farModel, moving}},  // 150 m: the far model
           Case{850, {moving}},            // 750 m: past the distance, the flag 350 m
       }) {
    SCOPED_TRACE(c.eyeY);
    AimMainCamera(m_camera, PVector3(100, c.eyeY, 2), PVector3(100, 0, 2), 1.2f, 2000);
    root.Draw(m_camera);
    std::set<const CPRenderable*> drawn;
    for (const CPIVBlock* batch : Block().GetFrameBatches()) {
      for (const auto& renderable : batch->GetRenderables()) {
        drawn.insert(renderable.Get());
      }
    }
    Block().EndFrame();
    EXPECT_EQ(drawn, c.drawn);
  }
}

}  // namespace
