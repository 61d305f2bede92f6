/*
 * Tests the render block, which gathers submitted objects into one batch per material, writes
 * their vertices and indices into the pairs of its buffer ring once a frame, and empties the
 * batches at EndFrame. Blob is a renderable of fixed counts whose Fill stamps its id and base into
 * the buffers, so tests can read the contents back and count fills. Frames run AddObject or
 * AddRenderObject, then Render, which files batches with their materials, then FillBuffers, which
 * locks, writes and unlocks, then EndFrame. Cases cover mid-frame deletion, pair and ring limits,
 * failed locks and lost devices.
 */
#include "Render/PRenderBlock.h"

#include <gtest/gtest.h>

#include <set>

#include "Render/PLight.h"
#include "Render/SceneFixture.h"

namespace {

// A renderable of fixed counts that writes a recognisable pattern: every
// vertex's x is its id, every index points at the renderable's first vertex.
class Blob : public CPRenderable {
 public:
  Blob(const CPSmartPtr<CPMaterial>& material, int vertices, int indices, float id)
      : m_material(material), m_vertices(vertices), m_indices(indices), m_id(id) {}
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Blob"; }
  bool IsStatic() const override { return false; }
  void SetStatic(bool) override {}
  int GetVertexCount() override { return m_vertices; }
  int GetIndexCount() override { return m_indices; }
  // Base is the buffer position of this renderable's first vertex, so every index equals it; fills
  // counts the calls, proving a renderable was written once or skipped.
  void Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool) override {
    ++fills;
    for (int i = 0; i < m_vertices; ++i) {
      vertices[i] = CPVertex();
      vertices[i].x = m_id;
    }
    for (int i = 0; i < m_indices; ++i) {
      indices[i] = base;
    }
  }
  void FillIndices(uint16_t*, int, uint16_t*, uint16_t*) override {}
  const CPSmartPtr<CPMaterial>& GetMaterial() const override { return m_material; }
  int fills = 0;

 private:
  CPSmartPtr<CPMaterial> m_material;
  int m_vertices;
  int m_indices;
  float m_id;
};

class RenderBlockTest : public SceneTest {
 protected:
  // Records a failure unless exactly one batch exists, and returns null when there is none so
  // callers can assert on it.
  CPIVBlock* OnlyBatch() {
    const auto batches = Block().GetFrameBatches();
    EXPECT_EQ(batches.size(), 1u);
    return batches.empty() ? nullptr : batches.front();
  }
  // Lock, fill every batch, unlock: what the frame does before drawing.
  void Fill() {
    // Render files the batches with their materials before FillBuffers writes them, the order a
    // frame uses.
    Block().Render();
    Block().FillBuffers();
  }
};

}  // namespace

TEST_F(RenderBlockTest, ObjectsSharingAMaterialShareOneBatch) {
  const auto red = Material(20, "red.fx");
  CPGameObject* a = Mesh("a", red);
  CPGameObject* b = Mesh("b", red, 2);
  CPGameObject* c = Mesh("c", Material(20, "blue.fx"));
  Block().AddObject(a);
  Block().AddObject(b);
  Block().AddObject(c);
  // Adding a twice gives batch 0 three entries. Mesh b has 8 vertices and 12 indices against 4 and
  // 6, so the batch totals 4 + 8 + 4 = 16 vertices and 6 + 12 + 6 = 24 indices.
  Block().AddObject(a);  // twice in a frame: drawn twice
  const auto batches = Block().GetFrameBatches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]->GetRenderables().size(), 3u);
  EXPECT_EQ(batches[0]->GetVertexCount(), 4 + 8 + 4);
  EXPECT_EQ(batches[0]->GetIndexCount(), 6 + 12 + 6);
  EXPECT_EQ(batches[1]->GetVertexCount(), 4);
  EXPECT_EQ(Block().GetBatchCount(), 2u);

  Fill();
  EXPECT_TRUE(batches[0]->IsFilled());
  ASSERT_EQ(batches[0]->GetRanges().size(), 1u);
  const CPBatchRange& first = batches[0]->GetRanges()[0];
  const CPBatchRange& second = batches[1]->GetRanges()[0];
  // The blue batch follows red in the same vertex buffer, starting at vertex 16 and index 24.
  EXPECT_EQ(first.startVertex, 0);
  EXPECT_EQ(first.vertexCount, 16);
  EXPECT_EQ(second.startVertex, 16);
  EXPECT_EQ(second.startIndex, 24);
  EXPECT_EQ(first.vertexBuffer, second.vertexBuffer);
}

TEST_F(RenderBlockTest, IndicesAreWrittenWithTheirBase) {
  const auto red = Material(20, "red.fx");
  Blob& one = *Keep<Blob>(red, 3, 3, 1);
  Blob& two = *Keep<Blob>(red, 5, 6, 2);
  Block().AddRenderObject(&one);
  Block().AddRenderObject(&two);
  Fill();
  const CPIVertexBuffer& ring = *Block().GetBuffer();
  // The pair that was filled is the one before the ring's current slot.
  const int slot = (ring.GetSlot() + ring.GetCount() - 1) % ring.GetCount();
  void* data = nullptr;
  ASSERT_EQ(ring.GetIndexBuffer(slot)->Lock(0, 0, &data, 0), kGfxOk);
  const auto* indices = static_cast<const uint16_t*>(data);
  // Blob one holds vertices 0..2 and indices 0..2, all 0; blob two holds vertices 3..7 with x 2
  // and indices 3..8, all 3.
  EXPECT_EQ(indices[2], 0);
  EXPECT_EQ(indices[3], 3) << "the second renderable's indices start at its first vertex";
  EXPECT_EQ(indices[8], 3);
  ring.GetIndexBuffer(slot)->Unlock();
  ASSERT_EQ(ring.GetVertexBuffer(slot)->Lock(0, 0, &data, 0), kGfxOk);
  const auto* vertices = static_cast<const CPVertex*>(data);
  EXPECT_EQ(vertices[2].x, 1);
  EXPECT_EQ(vertices[3].x, 2);
  EXPECT_EQ(vertices[7].x, 2);
  ring.GetVertexBuffer(slot)->Unlock();
}

TEST_F(RenderBlockTest, InvisibleParentHidesItsSubtree) {
  const auto red = Material(20, "red.fx");
  CPGameObject* root = Mesh("root", red);
  CPGameObject* child = Mesh("child", red);
  CPGameObject* grandchild = Mesh("grandchild", red);
  root->AddChild(child);
  child->AddChild(grandchild);
  // The tree walk adds each visible object and its children: all three first, then only root once
  // child is hidden, since the grandchild goes with it.
  Block().AddObjectTree(root);
  EXPECT_EQ(OnlyBatch()->GetRenderables().size(), 3u);
  Block().EndFrame();

  child->SetVisible(false);
  Block().AddObjectTree(root);
  EXPECT_EQ(OnlyBatch()->GetRenderables().size(), 1u);
  Block().EndFrame();

  // Kind "none" and objects without a visual add nothing but keep the walk.
  root->SetVisible(true);
  child->SetVisible(true);
  child->SetRenderObject(RENDERKIND_NONE, nullptr);
  Block().AddObjectTree(root);
  // A child of kind none adds nothing itself, but the walk still reaches the grandchild, giving
  // two.
  EXPECT_EQ(OnlyBatch()->GetRenderables().size(), 2u);
}

TEST_F(RenderBlockTest, LightsGoToTheFrameListUpToThirty) {
  // Thirty-one point lights whose range equals their index; lights go to the renderer's list and
  // make no batch.
  for (int i = 0; i < 31; ++i) {
    auto* lamp = Keep<CPGameObject>("lamp");
    auto* light = new CPLight();
    light->GetRecord().type = LIGHT_POINT;
    light->GetRecord().range = float(i);
    light->SetOwner(lamp);
    lamp->SetRenderObject(RENDERKIND_LIGHT, light);
    lamp->SetPosition(PVector3(float(i), 2, 3));
    lamp->UpdateTransform();
    Block().AddObject(lamp);
  }
  EXPECT_EQ(m_render->GetLightCount(), 30);
  EXPECT_EQ(m_render->GetLights()[29].range, 29) << "the 31st is dropped";
  EXPECT_EQ(m_render->GetLights()[7].position, PVector3(7, 2, 3)) << "the light follows its owner";
  EXPECT_TRUE(Block().GetFrameBatches().empty());
}

TEST_F(RenderBlockTest, FillWritesOnceAFrameAndEndFrameEmptiesTheBatches) {
  const auto red = Material(20, "red.fx");
  Blob& blob = *Keep<Blob>(red, 4, 6, 1);
  Block().AddRenderObject(&blob);
  Fill();
  // The batch is already filled, so a second fill returns false and Blob::Fill stays at one call.
  EXPECT_FALSE(Block().FillBuffers()) << "the second fill of a frame writes nothing";
  EXPECT_EQ(blob.fills, 1);
  CPIVBlock* batch = OnlyBatch();
  ASSERT_EQ(red->GetBatches().size(), 1u);

  // EndFrame zeroes the batch's counts, clears its filled flag and renderables, takes it off the
  // material's list and resets the ring's written count.
  Block().EndFrame();
  EXPECT_EQ(batch->GetVertexCount(), 0);
  EXPECT_EQ(batch->GetIndexCount(), 0);
  EXPECT_FALSE(batch->IsFilled());
  EXPECT_TRUE(batch->GetRenderables().empty());
  EXPECT_TRUE(red->GetBatches().empty()) << "a frame that drew nothing leaves no batch behind";
  EXPECT_EQ(Block().GetBuffer()->GetVerticesWritten(), 0);
  Block().Render();
  EXPECT_TRUE(red->GetBatches().empty()) << "nothing submitted, nothing filed";
}

TEST_F(RenderBlockTest, ObjectsDeletedBeforeTheFrameEndsAreLeftOut) {
  const auto red = Material(20, "red.fx");
  CPGameObject* gone = Mesh("gone", red);
  CPGameObject* kept = Mesh("kept", red, 2);
  Block().AddObject(gone);
  Block().AddObject(kept);
  DeleteMesh(gone);  // with its mesh, while the block still holds the mesh
  Fill();
  CPIVBlock* batch = OnlyBatch();
  ASSERT_NE(batch, nullptr);
  // Only kept's 8 vertices and 12 indices are counted; the deleted mesh's 4 and 6 are dropped.
  EXPECT_EQ(batch->GetVertexCount(), 8);
  EXPECT_EQ(batch->GetIndexCount(), 12);
  // Releasing the submissions calls nothing on the deleted mesh.
  Block().EndFrame();
  EXPECT_TRUE(batch->GetRenderables().empty());

  // The same when the object goes after the fill, before the frame ends.
  Block().AddObject(kept);
  Fill();
  DeleteMesh(kept);
  Block().EndFrame();
  EXPECT_TRUE(red->GetBatches().empty());
}

TEST_F(RenderBlockTest, RenderBlockDeletedAfterFilingItsFrameIsSkipped) {
  const auto red = Material(20, "red.fx");
  auto* extra = new CPRenderBlock();
  ASSERT_TRUE(extra->Create(false, 2, 0, 0));
  extra->AddObject(Mesh("a", red));
  extra->Render();  // the renderer and the material now list it for this frame
  // Deleting the block after Render removes its batch from the material, so the frame that follows
  // finds nothing of it.
  delete extra;
  EXPECT_TRUE(red->GetBatches().empty());
  m_render->RenderFrame();  // touches nothing of the deleted block
}

TEST_F(RenderBlockTest, BatchThatWouldOverflowThePairStartsTheNextOne) {
  const auto red = Material(20, "red.fx");
  const auto blue = Material(20, "blue.fx");
  // 0x10000 vertices a pair: 40000 + 30000 do not fit together.
  Blob& big = *Keep<Blob>(red, 40000, 60, 1);
  Blob& next = *Keep<Blob>(blue, 30000, 60, 2);
  Block().AddRenderObject(&big);
  Block().AddRenderObject(&next);
  Fill();
  const auto batches = Block().GetFrameBatches();
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(batches[1]->GetRanges().size(), 1u);
  EXPECT_EQ(batches[1]->GetRanges()[0].startVertex, 0);
  EXPECT_NE(batches[1]->GetRanges()[0].vertexBuffer, batches[0]->GetRanges()[0].vertexBuffer);
  EXPECT_EQ(Block().GetBuffer()->GetPairsUsed(), 2);

  // The index bound counts too: 0x40000 indices a pair.
  Block().EndFrame();
  // 200000 + 100000 = 300000 indices exceed 0x40000 = 262144, so the second batch starts at index
  // 0 in a new pair.
  Blob& manyIndices = *Keep<Blob>(red, 10, 200000, 3);
  Blob& moreIndices = *Keep<Blob>(blue, 10, 100000, 4);
  Block().AddRenderObject(&manyIndices);
  Block().AddRenderObject(&moreIndices);
  Fill();
  EXPECT_EQ(Block().GetFrameBatches()[1]->GetRanges()[0].startIndex, 0);
}

TEST_F(RenderBlockTest, BatchBiggerThanAPairIsSplitIntoRanges) {
  const auto red = Material(20, "red.fx");
  std::vector<Blob*> blobs;
  for (int i = 0; i < 5; ++i) {
    blobs.push_back(Keep<Blob>(red, 30000, 30, float(i)));
    Block().AddRenderObject(blobs.back());
  }
  Fill();
  const CPIVBlock* batch = OnlyBatch();
  // Two of 30000 fit a pair of 65536; five take three pairs.
  ASSERT_EQ(batch->GetRanges().size(), 3u);
  EXPECT_EQ(batch->GetRanges()[0].vertexCount, 60000);
  EXPECT_EQ(batch->GetRanges()[1].vertexCount, 60000);
  EXPECT_EQ(batch->GetRanges()[2].vertexCount, 30000);
  EXPECT_EQ(batch->GetRanges()[2].startVertex, 0);
  EXPECT_EQ(batch->GetVertexCount(), 150000);
  for (const Blob* blob : blobs) {
    EXPECT_EQ(blob->fills, 1);
  }
}

TEST_F(RenderBlockTest, FrameNeverWrapsTheRing) {
  // The ring has 4 pairs: a frame needing 6 draws what 4 hold and leaves the
  // rest out instead of overwriting pairs not drawn yet.
  const auto red = Material(20, "red.fx");
  std::vector<Blob*> blobs;
  for (int i = 0; i < 6; ++i) {
    // Two blobs of 60000 make 120000, so each takes a pair of its own, and only the first four fit
    // the ring.
    blobs.push_back(Keep<Blob>(red, 60000, 30, float(i)));
    Block().AddRenderObject(blobs.back());
  }
  // A renderable no pair can hold is left out at once.
  Blob& huge = *Keep<Blob>(red, 0x10000, 3, 9);
  Block().AddRenderObject(&huge);
  Fill();
  const CPIVBlock* batch = OnlyBatch();
  ASSERT_EQ(batch->GetRanges().size(), 4u);
  EXPECT_EQ(batch->GetVertexCount(), 4 * 60000);
  EXPECT_EQ(blobs[4]->fills, 0);
  EXPECT_EQ(blobs[5]->fills, 0);
  EXPECT_EQ(huge.fills, 0);
  std::set<const void*> buffers;
  for (const CPBatchRange& range : batch->GetRanges()) {
    buffers.insert(range.vertexBuffer);
  }
  EXPECT_EQ(buffers.size(), 4u) << "each range in a pair of its own";

  // The next frame has the whole ring again.
  Block().EndFrame();
  Blob& small = *Keep<Blob>(red, 4, 6, 1);
  Block().AddRenderObject(&small);
  Fill();
  EXPECT_EQ(OnlyBatch()->GetRanges().size(), 1u);
}

TEST_F(RenderBlockTest, UnlocksSendOnlyWhatTheFrameWrote) {
  const auto red = Material(20, "red.fx");
  // 40000 + 30000 vertices take two pairs: the first holds the 40000, the
  // second the 30000.
  Blob& first = *Keep<Blob>(red, 40000, 60, 1);
  Blob& second = *Keep<Blob>(Material(20, "blue.fx"), 30000, 90, 2);
  Block().AddRenderObject(&first);
  Block().AddRenderObject(&second);
  // Clearing the record leaves only this fill's four locks: vertex and index for each of the two
  // pairs.
  Device()->ClearRecord();
  Fill();
  const auto& locks = Device()->Locks();
  ASSERT_EQ(locks.size(), 4u);
  // Bytes written per unlock: 40000 × 48 = 1920000, 60 × 2 = 120, 30000 × 48 = 1440000, 90 × 2 =
  // 180.
  const uint32_t expected[] = {40000 * 48, 60 * 2, 30000 * 48, 90 * 2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(locks[i].size, 0u) << "whole buffers are still locked";
    EXPECT_EQ(locks[i].written, expected[i]) << "lock " << i;
  }
}

TEST_F(RenderBlockTest, FailedLockLeavesTheBatchesUnfilled) {
  const auto red = Material(20, "red.fx");
  Blob& blob = *Keep<Blob>(red, 4, 6, 1);
  Block().AddRenderObject(&blob);
  // The lock fails, so nothing is written: the batch stays unfilled, the block stays dirty and
  // Blob::Fill is never called.
  Device()->FailBufferLocks(1);
  Block().Render();
  EXPECT_FALSE(Block().FillBuffers());
  EXPECT_FALSE(OnlyBatch()->IsFilled());
  EXPECT_TRUE(Block().IsDirty());
  EXPECT_EQ(blob.fills, 0);
}

TEST_F(RenderBlockTest, LostDeviceClearsTheFilledFlags) {
  const auto red = Material(20, "red.fx");
  Blob& blob = *Keep<Blob>(red, 4, 6, 1);
  Block().AddRenderObject(&blob);
  Fill();
  ASSERT_TRUE(OnlyBatch()->IsFilled());
  // The broadcast reaches the block's ring, which releases its buffers; the batches lose their
  // filled flag and the block is marked dirty. The reset broadcast makes the buffers again.
  CPDeviceObject::NotifyLostDevice();
  EXPECT_FALSE(OnlyBatch()->IsFilled());
  EXPECT_TRUE(Block().IsDirty());
  EXPECT_EQ(Block().GetBuffer()->GetVertexBuffer(0), nullptr);
  CPDeviceObject::NotifyResetDevice();
  EXPECT_NE(Block().GetBuffer()->GetVertexBuffer(0), nullptr);
}
