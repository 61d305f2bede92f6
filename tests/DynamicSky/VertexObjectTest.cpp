// Sky geometry on the device: drawing with and without effects, the sky
// layers' placement and texture stepping.
#include "SkyFixture.h"

namespace {

using VertexObjectTest = SkyTest;

std::vector<CPVertex> Triangle() {
  std::vector<CPVertex> v(3);
  v[1].x = 1;
  v[2].y = 1;
  for (CPVertex& vertex : v) {
    vertex.diffuse = 0x80112233;
  }
  return v;
}

TEST_F(VertexObjectTest, DrawOutcomes) {
  VertexObject object;
  ASSERT_EQ(object.SetGeometry(Triangle(), {0, 1, 2}, false), kGfxOk);
  Device()->ClearRecord();
  Device()->BeginScene();
  // No effect: one plain draw.
  EXPECT_EQ(object.Draw(0), kGfxOk);
  ASSERT_EQ(Device()->Draws().size(), 1u);
  EXPECT_EQ(Device()->Draws()[0].primCount, 1u);
  EXPECT_EQ(Device()->Draws()[0].numVertices, 3u);
  // The light effect asked for and missing: nothing drawn.
  object.SetSecondEffect(true);
  EXPECT_EQ(object.Draw(0), kGfxFail);
  EXPECT_EQ(Device()->Draws().size(), 1u);
  // With an effect: once per pass.
  TempDir::WriteFile("data/effects/two.fx", "technique t\n  pass a\n  pass b\n");
  object.LoadLightEffect("data\\effects\\two.fx");
  EXPECT_EQ(object.Draw(0), kGfxOk);
  EXPECT_EQ(Device()->Draws().size(), 3u);
  EXPECT_EQ(Device()->Draws()[1].effectTechnique, "t");
  // A missing effect file leaves no effect.
  object.LoadLightEffect("data\\effects\\absent.fx");
  EXPECT_EQ(object.GetLightEffect(), nullptr);
  // Without a device nothing is drawn.
  IGfxDevice* device = g_Device;
  g_Device = nullptr;
  EXPECT_EQ(object.Draw(0), kGfxFail);
  g_Device = device;
}

TEST_F(VertexObjectTest, GeometryBeyondTheBuffersIsRefused) {
  VertexObject object;
  std::vector<CPVertex> many(VertexObject::kVertexCapacity + 1);
  EXPECT_EQ(object.SetGeometry(many, {0, 1, 2}, false), kGfxInvalidCall);
  EXPECT_EQ(object.SetGeometry(Triangle(), {0, 1, 3}, false), kGfxInvalidCall);
  EXPECT_TRUE(object.GetDrawnVertices().empty());
  // The buffers have their fixed sizes and survive a reset with their data.
  ASSERT_EQ(object.SetGeometry(Triangle(), {0, 1, 2}, false), kGfxOk);
  EXPECT_EQ(object.GetVertexBuffer()->GetLength(), 960000u);
  EXPECT_EQ(object.GetIndexBuffer()->GetLength(), 120000u);
  m_render->ResetDevice();
  ASSERT_NE(object.GetVertexBuffer(), nullptr);
  Device()->ClearRecord();
  Device()->BeginScene();
  EXPECT_EQ(object.Draw(0), kGfxOk);
  EXPECT_EQ(Device()->Draws().size(), 1u);
}

TEST_F(VertexObjectTest, TransformKeepsColours) {
  VertexObject object;
  object.SetGeometry(Triangle(), {0, 1, 2}, false);
  object.GetDrawnVertices()[1].diffuse = 0xFF00FF00;
  object.TransformVertices(MatrixTranslation(0, 0, 5));
  EXPECT_EQ(object.GetDrawnVertices()[1].z, 5);
  EXPECT_EQ(object.GetDrawnVertices()[1].diffuse, 0xFF00FF00u);
  EXPECT_EQ(object.GetSourceVertices()[1].z, 0);
}

TEST_F(VertexObjectTest, SkyLayerPlacement) {
  SkyLayer layer;
  layer.SetEffectNames("data\\effects\\sky_layer_dim.fx", "data\\effects\\sky_layer_add.fx");
  layer.AddTexture("data\\textures\\sun.tga");
  layer.BuildQuad(10);
  EXPECT_NE(layer.GetEffect(), nullptr);
  EXPECT_EQ(layer.GetSourceVertices()[2].x, 10);
  EXPECT_EQ(layer.GetSourceVertices()[2].z, 10);
  EXPECT_EQ(layer.GetSourceVertices()[2].diffuse, 0xFF000014u);
  // Orbit angle = keyframe angle, axis z: half a turn from (d, 0, 0).
  layer.SetAxis(PVector3(0, 0, 1));
  layer.SetDistance(500);
  layer.SetAngle(0.3f);
  layer.SetKeyframeAngle(0.3f);
  layer.SetKeyframeScale(2);
  layer.SetAlpha(100);
  layer.Draw(0);
  EXPECT_NEAR(layer.GetPosition().x, -500, 1e-2);
  EXPECT_NEAR(layer.GetPosition().y, 0, 1e-2);
  // The quad faces the centre: its corners lie in the plane x = -500, scaled.
  float spanY = 0;
  for (const CPVertex& v : layer.GetDrawnVertices()) {
    EXPECT_NEAR(v.x, -500, 1e-2);
    spanY = std::max(spanY, std::abs(v.y));
    EXPECT_EQ(v.diffuse, 0x64000014u) << "the alpha survives the placement";
  }
  EXPECT_NEAR(spanY, 20, 1e-2);
}

TEST_F(VertexObjectTest, NextTextureWraps) {
  SkyLayer one;
  one.AddTexture("a.tga");
  one.NextTexture();
  EXPECT_EQ(one.GetTextureIndex(), 0);
  SkyLayer two;
  two.AddTexture("a.tga");
  two.AddTexture("b.tga");
  two.NextTexture();
  EXPECT_EQ(two.GetTextureIndex(), 1);
  two.NextTexture();
  EXPECT_EQ(two.GetTextureIndex(), 0);
  two.SelectEffect(5);
  EXPECT_EQ(two.GetEffectIndex(), 0) << "only 0 and 1 exist";
}

}  // namespace
