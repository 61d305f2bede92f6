// Materials and the render queue: sharing, filing once, the queue's order by
// layer, effect and texture set, and the dropping of idle entries.
#include <gtest/gtest.h>

#include "Render/SceneFixture.h"

namespace {

class MaterialQueueTest : public SceneTest {
 protected:
  // One frame in which the material's objects are submitted.
  void FrameWith(const std::vector<CPGameObject*>& objects) {
    ++g_FrameCount;
    for (CPGameObject* object : objects) {
      Block().AddObject(object);
    }
    m_render->RenderFrame();
  }

  // The materials of a layer's texture entries, in the queue's order.
  std::vector<CPMaterial*> Entries(int layer) const {
    std::vector<CPMaterial*> out;
    const CPRenderLayer* found = m_render->GetRenderQueue().FindLayer(layer);
    for (size_t e = 0; found && e < found->effects.size(); ++e) {
      for (const CPTextureEntry& textures : found->effects[e].textureSets) {
        out.push_back(textures.material.Get());
      }
    }
    return out;
  }
};

}  // namespace

TEST_F(MaterialQueueTest, EqualRequestsShareOneMaterial) {
  const auto a = Material(20, "red.fx", {"a.tga", "b.tga"});
  EXPECT_EQ(Material(20, "red.fx", {"a.tga", "b.tga"}), a);
  EXPECT_NE(Material(21, "red.fx", {"a.tga", "b.tga"}), a) << "another order number";
  EXPECT_NE(Material(20, "red.fx", {"b.tga", "a.tga"}), a) << "the texture order matters";
  EXPECT_NE(Material(20, "red.fx,shared", {"a.tga", "b.tga"}), a) << "another effect spec";
  EXPECT_EQ(m_materials->GetMaterialCount(), 5u) << "four and the ground shadow's";
  EXPECT_EQ(a->GetOrder(), 20);
  EXPECT_STREQ(a->GetClassName(), "CPMaterial - red.fx");
  // A spec that does not load still gives a material (drawn with the fallback).
  EXPECT_EQ(Material(20, "missing.fx")->GetEffect()->GetKey(), "missing.fx");
  EXPECT_EQ(m_render->GetShadowMaterial()->GetOrder(), 16);
  EXPECT_EQ(m_render->GetShadowMaterial()->GetEffect()->GetKey(), "shad2.fx");
}

TEST_F(MaterialQueueTest, MaterialFilesItselfOnceWhileQueued) {
  const auto red = Material(20, "red.fx");
  CPIVBlock empty;
  red->Enqueue(&empty);
  EXPECT_FALSE(red->IsQueued()) << "an empty batch files nothing";
  EXPECT_TRUE(red->GetBatches().empty());

  CPGameObject* a = Mesh("a", red);
  Block().AddObject(a);
  Block().Render();
  Block().Render();  // a second block, or a second call: one more batch, no second entry
  EXPECT_TRUE(red->IsQueued());
  EXPECT_EQ(red->GetBatches().size(), 2u);
  EXPECT_EQ(Entries(20).size(), 1u);
  EXPECT_EQ(m_render->GetRenderQueue().FindLayer(20)->useCount, 1);
}

TEST_F(MaterialQueueTest, QueueOrdersByLayerThenEffectThenTextures) {
  // Filed in a mixed order: layers sort by number, effects and texture sets
  // within a layer keep the order in which they were filed.
  const std::vector<CPSmartPtr<CPMaterial>> materials = {
      Material(30, "green.fx", {"x.tga"}), Material(20, "red.fx", {"y.tga"}),
      Material(20, "blue.fx", {"x.tga"}),  Material(20, "red.fx", {"x.tga"}),
      Material(25, "red.fx", {"x.tga"}),   Material(-5, "red.fx", {"x.tga"}),
  };
  std::vector<CPGameObject*> objects;
  for (const auto& material : materials) {
    objects.push_back(Mesh("m", material));
  }
  FrameWith(objects);
  std::vector<int32_t> layers;
  for (const auto& [number, layer] : m_render->GetRenderQueue().GetLayers()) {
    layers.push_back(number);
  }
  EXPECT_EQ(layers, (std::vector<int32_t>{-5, 20, 25, 30, 195})) << "195: the screen camera";
  EXPECT_EQ(Entries(20),
            (std::vector<CPMaterial*>{materials[1].Get(), materials[3].Get(), materials[2].Get()}));
  // The draws follow the same order; the negative layer is never drawn.
  std::vector<std::string> drawn;
  for (const PNullDraw& draw : BatchDraws()) {
    drawn.push_back(draw.effectTechnique);
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"red", "red", "blue", "red", "green"}));
  EXPECT_TRUE(materials[5]->GetBatches().empty()) << "the undrawn layer's list is emptied too";
}

TEST_F(MaterialQueueTest, IdleEntriesAreDroppedAfterTenFrames) {
  const auto red = Material(20, "red.fx");
  const auto blue = Material(20, "blue.fx");
  CPGameObject* a = Mesh("a", red);
  CPGameObject* b = Mesh("b", blue);
  FrameWith({a, b});  // frame 1: both drawn
  ASSERT_EQ(Entries(20).size(), 2u);
  const CPRenderLayer& layer = *m_render->GetRenderQueue().FindLayer(20);
  EXPECT_EQ(layer.useCount, 2);
  for (int frame = 2; frame <= 11; ++frame) {
    FrameWith({b});
    EXPECT_TRUE(red->IsQueued()) << "frame " << frame;
  }
  FrameWith({b});  // frame 12: 11 frames since red was drawn
  EXPECT_FALSE(red->IsQueued());
  EXPECT_EQ(Entries(20), (std::vector<CPMaterial*>{blue.Get()}));
  EXPECT_EQ(layer.useCount, 1);
  // Its effect entry, now unused, goes once it too has been idle long enough.
  ASSERT_EQ(layer.effects.size(), 2u);
  for (int frame = 13; frame <= 24; ++frame) {
    FrameWith({b});
  }
  EXPECT_EQ(layer.effects.size(), 1u);

  // Submitted again, the material is filed again.
  FrameWith({a, b});
  EXPECT_TRUE(red->IsQueued());
  EXPECT_EQ(Entries(20).size(), 2u);
  EXPECT_EQ(BatchDraws().back().effectTechnique, "red");
}

TEST_F(MaterialQueueTest, LayersKeepTheirCamerasAndWorldMatrices) {
  CPPerspectiveCamera& camera = *Keep<CPPerspectiveCamera>();
  camera.SetView(MatrixTranslation(1, 2, 3));
  m_render->SetLayerCamera(19, &camera);
  m_render->SetLayerWorldMatrix(MatrixScaling(2, 2, 2), 40);
  FrameWith({});
  const CPRenderLayer* layer = m_render->GetRenderQueue().FindLayer(19);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->camera.Get(), &camera);
  EXPECT_EQ(layer->frameStamp, g_FrameCount) << "a layer with only a camera is still visited";
  EXPECT_EQ(Device()->GetTransform(PTransform::View),
            m_render->GetRenderQueue().FindLayer(195)->camera->GetView())
      << "the screen layer's camera was the last one set";
  EXPECT_NE(Device()->FindCall("SetTransform 2"), -1);
  EXPECT_EQ(m_render->GetRenderQueue().FindLayer(40)->frameStamp, g_FrameCount);
  m_render->SetLayerCamera(19, nullptr);
  EXPECT_EQ(m_render->GetRenderQueue().FindLayer(19)->useCount, 2);
}
