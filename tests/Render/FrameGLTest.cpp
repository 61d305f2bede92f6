// A known scene drawn by the frame on the real OpenGL device and read back:
// lit and unlit faces, fog, layer order, a sprite, a line and the fade. The
// last frame is written to "frame_scene.tga" beside the test program.
#include <gtest/gtest.h>

#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "platform/gfx/ImageWriter.h"
#include "support/GLSceneTest.h"
#include "support/TestSun.h"

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr uint32_t kFog = 0x4080C0;

std::vector<uint8_t> SolidTgaOf(uint32_t argb) {
  PImageLevel level;
  level.width = 4;
  level.height = 4;
  for (int i = 0; i < 16; ++i) {
    level.pixels.insert(level.pixels.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb),
                                             uint8_t(argb >> 24)});
  }
  return EncodeTga(level, true, false);
}

class FrameGLTest : public GLSceneTest {
 protected:
  FrameGLTest() : GLSceneTest(kFrameWidth, kFrameHeight) {}

  void SetUp() override {
    ResetSettings();
    // The scene as drawn; the post effects have tests of their own.
    g_Settings.bloom = 0;
    TempDir::WriteFile("data/textures/white.tga", SolidTgaOf(0xFFFFFFFF));
    // The plain lit, fogged, textured material; the same without fog; and
    // unlit ones that show their vertex colours, the sprite's blended.
    TempDir::WriteFile("data/effects/simple.fx", "parameter texture tex0\ntechnique t\n  pass p\n");
    TempDir::WriteFile("data/effects/nofog.fx",
                       "parameter texture tex0\ntechnique t\n  pass p\n    fogenable false\n");
    TempDir::WriteFile("data/effects/flat.fx",
                       "parameter texture tex0\ntechnique t\n  pass p\n    lighting false\n");
    TempDir::WriteFile("data/effects/sprite.fx", R"(parameter texture tex0
technique t
  pass p
    lighting false
    zwriteenable false
    alphablendenable true
    cullmode none
)");
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    // What a level load does: its fog and ambient, the default states.
    m_render->SetFogColor(0xFF000000 | kFog);
    m_render->SetAmbient(0xFF202020, 0.125f, 0.125f, 0.125f);
    m_render->SetDefaultStates();

    // The script camera of layer 19: from (0, -10, 0) along +y, z up, so
    // screen right is -x and screen up is +z.
    AimMainCamera(m_camera, PVector3(0, -10, 0), PVector3(0, 0, 0), 1.2217305f, 1000);
    m_render->SetLayerCamera(19, &m_camera);

    m_sun = MakeSun(PVector3(0, 1, 0));
  }

  void ReleaseScene() override { m_objects.clear(); }

  // A square facing the camera (front faces clockwise on the screen) with
  // its normals towards the camera or away from it.
  CPGameObject* Square(const PVector3& centre, float half, const std::string& effect, int layer,
                       bool facingCamera = true, uint32_t color = 0xFFFFFFFF) {
    auto object = std::make_unique<CPGameObject>("square");
    auto* mesh = new CPRenderObject(object.get());
    // Top left, top right, bottom right, bottom left as seen from the camera.
    const float corners[4][4] = {
        {half, half, 0, 0}, {-half, half, 1, 0}, {-half, -half, 1, 1}, {half, -half, 0, 1}};
    for (const auto& c : corners) {
      CPVertex v;
      v.x = c[0];
      v.z = c[1];
      v.ny = facingCamera ? -1.0f : 1.0f;
      v.diffuse = color;
      v.tu0 = c[2];
      v.tv0 = c[3];
      mesh->GetLocalVertices().push_back(v);
    }
    mesh->GetIndices() = {0, 1, 2, 0, 2, 3};
    mesh->SetMaterial(m_materials->GetMaterial(layer, effect, {"white.tga"}));
    object->SetRenderObject(RENDERKIND_OBJECT, mesh);
    object->SetPosition(centre);
    object->UpdateTransform();
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
  }

  // Submits the scene and draws one frame.
  void Frame() {
    ++g_FrameCount;
    CPRenderBlock& block = *m_render->GetRenderBlock();
    block.AddObject(m_sun.get());
    for (const auto& object : m_objects) {
      block.AddObjectTree(object.get());
    }
    for (CPRenderable* renderable : m_loose) {
      block.AddRenderObject(renderable);
    }
    m_render->RenderFrame();
  }

  std::unique_ptr<CPGameObject> m_sun;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
  std::vector<CPRenderable*> m_loose;
};

}  // namespace

TEST_F(FrameGLTest, KnownSceneReadBack) {
  // Near the camera (no fog): a face turned to the sun on the screen's left,
  // one turned away on its right.
  Square(PVector3(3, 0, 0), 1.5f, "simple.fx", 20, true);
  Square(PVector3(-3, 0, 0), 1.5f, "simple.fx", 20, false);
  // Far beyond the fog's end: the same material, and one without fog.
  Square(PVector3(300, 900, 200), 80, "simple.fx", 20);
  Square(PVector3(-300, 900, 200), 80, "nofog.fx", 20);
  // Two squares in one place: layer 22 (red) draws after layer 21 (green),
  // whatever the order they were submitted in.
  Square(PVector3(0, 0, -3), 1, "flat.fx", 22, true, 0xFFFF0000);
  Square(PVector3(0, 0, -3), 1, "flat.fx", 21, true, 0xFF00FF00);
  // A yellow sprite at the top.
  auto& lamp = *m_objects.emplace_back(std::make_unique<CPGameObject>("lamp"));
  lamp.SetPosition(PVector3(0, -1, 3));
  lamp.UpdateTransform();
  CPSprite sprite(0.8f);
  sprite.SetOwner(&lamp);
  sprite.SetColor(0xFFFFFF00);
  sprite.SetMaterial(m_materials->GetMaterial(23, "sprite.fx", {"white.tga"}));
  m_loose.push_back(&sprite);
  // A red line across the lower left, drawn after layer 20.
  m_render->AddLine(0xFFFF0000, PVector3(4, 0, -1.8f), PVector3(1, 0, -1.8f));
  Frame();

  std::vector<uint32_t> pixels = ReadFrame();
  const uint32_t lit = At(pixels, PVector3(3, 0, 0));
  const uint32_t unlit = At(pixels, PVector3(-3, 0, 0));
  EXPECT_EQ(lit, 0xFFFFFFu) << "white texture, white sun, head on";
  EXPECT_GT(Brightness(lit), Brightness(unlit) + 300);
  EXPECT_NEAR(int(unlit & 0xFF), 32, 2) << "the ambient light only";

  EXPECT_EQ(At(pixels, PVector3(300, 900, 200)), kFog) << "far geometry takes the fog colour";
  EXPECT_EQ(At(pixels, PVector3(-300, 900, 200)), 0xFFFFFFu) << "without fog it is there, white";
  EXPECT_EQ(At(pixels, PVector3(0, 0, 0)), kFog) << "the background";

  EXPECT_EQ(At(pixels, PVector3(0, 0, -3)), 0xFF0000u) << "the later layer wins";
  EXPECT_EQ(At(pixels, PVector3(0, -1, 3)), 0xFFFF00u) << "the sprite";
  EXPECT_EQ(At(pixels, PVector3(1.2f, -1, 3)), kFog) << "beside the sprite";

  const auto [lineX, lineY] = Project(PVector3(2.5f, 0, -1.8f));
  bool lineFound = false;
  for (int y = lineY - 1; y <= lineY + 1; ++y) {
    lineFound = lineFound || At(pixels, lineX, y) == 0xFF0000u;
  }
  EXPECT_TRUE(lineFound) << "the line at row " << lineY;

  // Half faded: every pixel at half its brightness.
  m_render->SetFade(0.5f);
  m_render->AddLine(0xFFFF0000, PVector3(4, 0, -1.8f), PVector3(1, 0, -1.8f));
  Frame();
  pixels = ReadFrame();
  const uint32_t faded = At(pixels, PVector3(3, 0, 0));
  EXPECT_NEAR(int(faded & 0xFF), 128, 2);
  EXPECT_NEAR(int((At(pixels, PVector3(0, 0, -3)) >> 16) & 0xFF), 128, 2);

  // Kept for people to look at: the scene, half faded.
  SavePicture(pixels, "frame_scene.tga");

  // Black at 0.
  m_render->SetFade(0);
  Frame();
  pixels = ReadFrame();
  EXPECT_EQ(At(pixels, PVector3(3, 0, 0)), 0u);
}

TEST_F(FrameGLTest, AStaticMeshDrawsTheSameAfterADeviceReset) {
  CPGameObject* square = Square(PVector3(0, 0, -3), 1, "flat.fx", 21, true, 0xFF00FF00);
  auto* mesh = dynamic_cast<CPRenderObject*>(square->GetRenderObject());
  ASSERT_NE(mesh, nullptr);
  mesh->SetStaticMesh("green-square");
  Frame();
  ASSERT_EQ(At(ReadFrame(), PVector3(0, 0, -3)), 0x00FF00u);
  m_render->ResetDevice();
  Frame();
  EXPECT_EQ(At(ReadFrame(), PVector3(0, 0, -3)), 0x00FF00u) << "the buffers outlive the reset";
}
