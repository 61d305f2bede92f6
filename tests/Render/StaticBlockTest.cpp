// The static render block: geometry written once into static buffers and
// drawn from there every frame, what it refuses, the capacity, a later
// session and the device reset.
#include <gtest/gtest.h>

#include "Render/SceneFixture.h"

namespace {

// Adds a shared red material, a static block maker, placed meshes and a one-frame driver to the
// scene fixture, so each test builds a static block, fills it in a BeginStatic/EndStatic session
// and checks the recorded locks and draws.
class StaticBlockTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Every mesh made by At shares this one material, so static pieces that are written next to
    // each other can be drawn by a single draw.
    m_red = Material(20, "red.fx");
  }

  // Both capacities are passed to CreateStaticBlock unchanged, zeros included; the capacity test
  // passes 6 and 12 to get a block too small for two quads.
  CPRenderBlock& Static(int vertexCapacity = 0, int indexCapacity = 0) {
    CPRenderBlock* block = m_render->CreateStaticBlock(vertexCapacity, indexCapacity);
    EXPECT_NE(block, nullptr);
    return *block;
  }

  // A mesh of `quads` squares at x.
  CPGameObject* At(float x, int quads = 1) {
    CPGameObject* object = Mesh("static", m_red, quads);
    object->SetPosition(PVector3(x, 0, 0));
    // Mesh already updated the transform at the origin, so this second call is needed for the new
    // x to reach the geometry.
    object->UpdateTransform();
    return object;
  }

  void Frame(CPRenderBlock& block, const std::vector<CPGameObject*>& objects) {
    // The frame count goes up before anything is submitted, so the additions belong to the new
    // frame that RenderFrame then draws.
    ++g_FrameCount;
    for (CPGameObject* object : objects) {
      block.AddObjectTree(object);
    }
    m_render->RenderFrame();
  }

  CPSmartPtr<CPMaterial> m_red;
};

TEST_F(StaticBlockTest, WrittenOnceAndDrawnFromThereEveryFrame) {
  CPRenderBlock& block = Static();
  ASSERT_TRUE(block.IsStatic());
  EXPECT_EQ(block.GetBuffer()->GetCount(), 1);
  // The static vertex buffer is created without the dynamic usage bit.
  EXPECT_EQ(block.GetBuffer()->GetVertexBuffer(0)->GetUsage() & USAGE_DYNAMIC, 0u);

  CPGameObject* root = At(0, 2);
  CPGameObject* child = At(5);
  root->AddChild(child);
  ASSERT_TRUE(block.BeginStatic());
  block.AddStaticObjectTree(root);
  ASSERT_TRUE(block.EndStatic());
  const CPRenderable* rootMesh = dynamic_cast<CPRenderable*>(root->GetRenderObject());
  const CPRenderable* childMesh = dynamic_cast<CPRenderable*>(child->GetRenderObject());
  ASSERT_NE(block.GetBuffer()->FindStatic(rootMesh), nullptr);
  ASSERT_NE(block.GetBuffer()->FindStatic(childMesh), nullptr);
  // The root's two quads take 8 vertices and 12 indices, so the child starts at vertex 8 and index
  // 12, and 8 + 4 gives the total of 12.
  EXPECT_EQ(block.GetBuffer()->FindStatic(childMesh)->startVertex, 8);
  EXPECT_EQ(block.GetBuffer()->FindStatic(childMesh)->startIndex, 12);
  EXPECT_EQ(block.GetBuffer()->GetStaticVertexTotal(), 12);
  // Only locks recorded since the last ClearRecord are counted: here that means since SetUp, and
  // after the loop it means the last frame.
  const auto staticLocks = [&] {
    size_t count = 0;
    for (const PNullLock& lock : Device()->Locks()) {
      count += lock.buffer == block.GetBuffer()->GetVertexBuffer(0) ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(staticLocks(), 1u);

  for (int frame = 0; frame < 3; ++frame) {
    Device()->ClearRecord();
    Frame(block, {root});
    const auto draws = BatchDraws();
    // Root and child lie back to back in the buffer, so 4 + 2 triangles over 12 vertices go out in
    // one draw from index 0.
    ASSERT_EQ(draws.size(), 1u) << "the two places follow each other: one draw";
    EXPECT_EQ(draws[0].minIndex, 0u);
    EXPECT_EQ(draws[0].numVertices, 12u);
    EXPECT_EQ(draws[0].startIndex, 0u);
    EXPECT_EQ(draws[0].primCount, 6u);
    EXPECT_EQ(draws[0].state.stream, block.GetBuffer()->GetVertexBuffer(0));
  }
  EXPECT_EQ(staticLocks(), 1u) << "nothing written again";

  // Only the child this time: drawn from its own place.
  Device()->ClearRecord();
  Frame(block, {child});
  const auto draws = BatchDraws();
  ASSERT_EQ(draws.size(), 1u);
  // The child alone is drawn from its own slot: vertex 8, index 12, 2 triangles.
  EXPECT_EQ(draws[0].minIndex, 8u);
  EXPECT_EQ(draws[0].startIndex, 12u);
  EXPECT_EQ(draws[0].primCount, 2u);
}

TEST_F(StaticBlockTest, RefusesWhatCannotBeWrittenAndDrawsItDynamically) {
  CPRenderBlock& block = Static();
  CPGameObject* moving = At(0);
  moving->SetStatic(false);
  CPGameObject* hidden = At(1);
  hidden->SetVisible(false);
  CPGameObject* once = At(2);
  CPGameObject* late = At(3);
  ASSERT_TRUE(block.BeginStatic());
  // Each refusal leaves the written total unchanged, so only once's 4 vertices are in the buffer.
  EXPECT_FALSE(block.AddStaticObject(moving)) << "not static";
  EXPECT_FALSE(block.AddStaticObject(hidden)) << "invisible";
  EXPECT_TRUE(block.AddStaticObject(once));
  EXPECT_FALSE(block.AddStaticObject(once)) << "already written";
  EXPECT_FALSE(block.AddStaticObject(nullptr));
  block.EndStatic();
  EXPECT_FALSE(block.AddStaticObject(late)) << "not locked";
  EXPECT_EQ(block.GetBuffer()->GetStaticVertexTotal(), 4);

  // A moving object, and a static one that was never written, are drawn
  // with the frame's dynamic geometry.
  Frame(block, {moving, once, late});
  const auto draws = BatchDraws();
  // Once comes from the static buffer as 2 triangles; moving and late are drawn together in the
  // dynamic draw as 4 triangles.
  ASSERT_EQ(draws.size(), 2u);
  int fromStatic = 0;
  for (const PNullDraw& draw : draws) {
    const bool isStatic = draw.state.stream == block.GetBuffer()->GetVertexBuffer(0);
    fromStatic += isStatic ? 1 : 0;
    EXPECT_EQ(draw.primCount, isStatic ? 2u : 4u);
  }
  EXPECT_EQ(fromStatic, 1);
}

TEST_F(StaticBlockTest, MovingPartsUnderAStaticObjectAreDrawnDynamically) {
  // A lamp post's glow and light, or a flag under its pole, are not static:
  // the static block dropped them with their subtrees, so the scene lost
  // them once "static" was on.
  CPRenderBlock& block = Static();
  const CPSmartPtr<CPMaterial> blue = Material(20, "blue.fx");
  CPGameObject* post = At(0);
  CPGameObject* glow = Mesh("glow", blue);
  glow->SetStatic(false);
  CPGameObject* under = Mesh("under", blue);
  post->AddChild(glow);
  glow->AddChild(under);
  CPGameObject* hiddenPart = Mesh("hidden", blue);
  hiddenPart->SetStatic(false);
  hiddenPart->SetVisible(false);
  post->AddChild(hiddenPart);
  ASSERT_TRUE(block.BeginStatic());
  // The tree walk writes only the post; the non-static glow and the mesh under it go to the
  // frame's dynamic geometry, and the invisible part is not drawn at all.
  block.AddStaticObjectTree(post);
  ASSERT_TRUE(block.EndStatic());

  Frame(block, {post});
  const auto draws = BatchDraws();
  ASSERT_EQ(draws.size(), 2u);
  for (const PNullDraw& draw : draws) {
    const bool isStatic = draw.state.stream == block.GetBuffer()->GetVertexBuffer(0);
    EXPECT_EQ(draw.primCount, isStatic ? 2u : 4u)
        << (isStatic ? "the post" : "the glow and what hangs under it");
  }
  // The static draw and the dynamic draw come from different vertex streams.
  EXPECT_NE(draws[0].state.stream, draws[1].state.stream);
}

TEST_F(StaticBlockTest, CapacityIsNeverExceededAndALaterSessionWritesBehind) {
  CPRenderBlock& block = Static(6, 12);
  CPGameObject* first = At(0);
  CPGameObject* second = At(1);
  ASSERT_TRUE(block.BeginStatic());
  EXPECT_TRUE(block.AddStaticObject(first));
  // The first quad used 4 of the 6 vertices, so a second set of 4 would need 8 and is refused.
  EXPECT_FALSE(block.AddStaticObject(second)) << "4 + 4 vertices do not fit into 6";
  block.EndStatic();

  CPRenderBlock& bigger = Static();
  ASSERT_TRUE(bigger.BeginStatic());
  EXPECT_TRUE(bigger.AddStaticObject(first));
  bigger.EndStatic();
  ASSERT_TRUE(bigger.BeginStatic());
  EXPECT_TRUE(bigger.AddStaticObject(second));
  bigger.EndStatic();
  // The second session's last two locks are its vertex write and then its index write.
  const PNullLock& vertexLock = Device()->Locks()[Device()->Locks().size() - 2];
  EXPECT_EQ(vertexLock.offset, 4 * sizeof(CPVertex)) << "behind the first session";
  // Without discard, the first session's vertices stay in place in front of the new ones.
  EXPECT_EQ(vertexLock.flags & LOCK_DISCARD, 0u);
  EXPECT_EQ(bigger.GetBuffer()
                ->FindStatic(dynamic_cast<CPRenderable*>(second->GetRenderObject()))
                ->startVertex,
            4);
  // Its indices address its own vertices.
  const auto* indexLock = &Device()->Locks().back();
  // The index write also lands behind the first session's 6 indices.
  EXPECT_EQ(indexLock->offset, 6 * sizeof(uint16_t));
}

TEST_F(StaticBlockTest, DeviceResetWritesTheStaticGeometryAgain) {
  CPRenderBlock& block = Static();
  CPGameObject* a = At(0);
  CPGameObject* b = At(1, 2);
  ASSERT_TRUE(block.BeginStatic());
  block.AddStaticObject(a);
  block.AddStaticObject(b);
  block.EndStatic();
  const size_t locks = Device()->Locks().size();
  m_render->ResetDevice();
  // A reset writes everything once more: one lock for the vertices and one for the indices.
  ASSERT_EQ(Device()->Locks().size(), locks + 2) << "vertices and indices once more";
  EXPECT_EQ(Device()->Locks()[locks].offset, 0u);
  // The rewrite starts at offset 0 and puts a's 4 vertices and b's 8 into one write.
  EXPECT_EQ(Device()->Locks()[locks].written, 12 * sizeof(CPVertex));
  Device()->ClearRecord();
  Frame(block, {a, b});
  const auto draws = BatchDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].numVertices, 12u);
  EXPECT_EQ(draws[0].state.stream, block.GetBuffer()->GetVertexBuffer(0));

  m_render->DeleteStaticBlock();
  EXPECT_EQ(m_render->GetStaticBlock(), nullptr);
  Frame(Block(), {a});
  // No ClearRecord comes before this frame, so the earlier static draw is still in the record,
  // next to the new draw from the ordinary block.
  EXPECT_EQ(BatchDraws().size(), 2u) << "the earlier frame's draw and the dynamic one";
}

}  // namespace
