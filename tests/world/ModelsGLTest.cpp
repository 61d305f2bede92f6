// The demo models loaded from the built game directory and drawn by the frame
// on the real OpenGL device: the crate's faces lit differently by the sun,
// the lamp's glow sprite drawn; then the crate with its lid opened by its
// part animation beside the waving flag. The frames are written to
// "models_scene.tga" and "animated_scene.tga" beside the test program.
#include <gtest/gtest.h>

#include <filesystem>

#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "Render/PRenderBlock.h"
#include "support/BuildPaths.h"
#include "support/GLSceneTest.h"
#include "support/TestSun.h"
#include "world/PObjectLoader.h"
#include "world/PPartAnimation.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class ModelsGLTest : public GLSceneTest {
 protected:
  ModelsGLTest() : GLSceneTest(kWidth, kHeight) {}

  void SetUp() override {
    ResetSettings();
    // The log opened in the temporary directory; the data comes from the
    // game directory the build made.
    std::filesystem::current_path(BuiltGameDir());
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    m_render->SetAmbient(0xFF202020, 0.125f, 0.125f, 0.125f);
    m_render->SetDefaultStates();
    AimMainCamera(m_camera, PVector3(4, -5, 3), PVector3(0, 0, 0.6f), 1.2f, 500, 0.5f);
    m_render->SetLayerCamera(19, &m_camera);

    // A sun from +x, a little from -y and from above.
    m_sun = MakeSun(Vec3Normalize(PVector3(-1, 0.3f, -0.5f)));
  }

  void TearDown() override {
    GLSceneTest::TearDown();
    g_GameTime = 0;
  }

  void ReleaseScene() override {
    for (CPGameObject* root : m_roots) {
      delete root;
    }
  }

  std::vector<uint32_t> Draw() {
    ++g_FrameCount;
    CPRenderBlock& block = *m_render->GetRenderBlock();
    block.AddObject(m_sun.get());
    for (CPGameObject* root : m_roots) {
      block.AddObjectTree(root);
    }
    m_render->RenderFrame();
    return ReadFrame();
  }

  CPGameObject* Place(const std::string& model, const PVector3& position) {
    CPGameObject* root = m_loader.Load(model, 20).Get();
    EXPECT_TRUE(root) << model;
    if (root) {
      root->SetPosition(position);
      root->UpdateTransform();
      m_roots.push_back(root);
    }
    return root;
  }

  CPAnimationManager m_animations;
  CPObjectLoader m_loader;
  std::unique_ptr<CPGameObject> m_sun;
  std::vector<CPGameObject*> m_roots;
};

}  // namespace

TEST_F(ModelsGLTest, DemoModelsDrawnWithLitFacesAndASprite) {
  CPGameObject* crate = Place("crate.rdf", PVector3(0, 0, 0));
  CPGameObject* lamp = Place("lamppost.rdf", PVector3(-1.5f, 2.5f, -2.6f));
  Place("gaz_3110_main.rdf", PVector3(3, 6, 0));
  ASSERT_TRUE(crate && lamp);
  ASSERT_TRUE(crate->GetChild("lid"));
  ASSERT_TRUE(lamp->FindChild("glow"));
  // The lamp's own light, a few metres off, would light every face of the
  // crate alike: the sun alone shades it here.
  ASSERT_TRUE(lamp->FindChild("lamp"));
  lamp->FindChild("lamp")->SetVisible(false);

  const std::vector<uint32_t> pixels = Draw();

  // The face towards the sun (+x) against the one it grazes (-y); both are
  // the crate's near faces, drawn from outside.
  const uint32_t sunny = At(pixels, PVector3(0.6f, 0, 0.4f));
  const uint32_t shaded = At(pixels, PVector3(0, -0.6f, 0.4f));
  EXPECT_GT(Brightness(sunny), Brightness(shaded) + 90)
      << std::hex << sunny << " against " << shaded;
  EXPECT_GT((sunny >> 16) & 0xFF, sunny & 0xFF) << "the crate's wood is warm";

  // The glow: warm and bright where the sprite sits.
  const PVector3 head =
      Vec3TransformCoord(PVector3(0, 0, -0.15f), lamp->FindChild("glow")->GetWorldMatrix());
  // The brightest pixel about its middle (the lamp head hides a strip of it).
  uint32_t glow = 0;
  const auto [cx, cy] = Project(head);
  for (int y = cy - 3; y <= cy + 3; ++y) {
    for (int x = cx - 3; x <= cx + 3; ++x) {
      const uint32_t rgb = At(pixels, x, y);
      glow = Brightness(rgb) > Brightness(glow) ? rgb : glow;
    }
  }
  EXPECT_GT(Brightness(glow), 500) << std::hex << glow;
  EXPECT_GT((glow >> 16) & 0xFF, glow & 0xFF);
  // Near its rim the glow's alpha lets the dark background through.
  const uint32_t rim = At(pixels, head + PVector3(0, 0, -0.38f));
  EXPECT_LT(Brightness(rim), Brightness(glow) - 200) << std::hex << rim;

  SavePicture(pixels, "models_scene.tga");
}

TEST_F(ModelsGLTest, LidOpenedByItsPartAnimationAndWavingFlagDrawn) {
  CPGameObject* crate = Place("crate.rdf", PVector3(0, 0, 0));
  CPGameObject* flag = Place("flag.rdf", PVector3(1.5f, 1.5f, -1.5f));
  ASSERT_TRUE(crate && flag);
  ASSERT_EQ(flag->GetName(), "flagpole");
  CPSmartPtr<CPGameObject> lid = crate->GetChild("lid");
  ASSERT_TRUE(lid && lid->GetAnimation("open"));

  CPAnimationRequest request;
  request.name = "open";
  request.loop = 1;
  crate->PlayAnimation(request, false);
  // The whole swing in one long frame: the lid stands open behind the crate.
  g_FrameTime = 2.0f;
  lid->GetAnimation("open")->Update();
  const PVector3 lidCentre = Vec3TransformCoord(PVector3(0, 0, 0.05f), lid->GetWorldMatrix());
  EXPECT_NEAR(lidCentre.y, 0.78f, 0.02f);
  EXPECT_NEAR(lidCentre.z, 1.51f, 0.02f);

  g_GameTime = 0.35;
  m_animations.Update();
  auto* cloth = dynamic_cast<CPAnimatedObject*>(flag->GetChild("flag")->GetRenderObject());
  ASSERT_TRUE(cloth);
  EXPECT_EQ(cloth->GetCurrentAnimation()->GetFrameCount(), 16);
  EXPECT_EQ(cloth->GetDrawnFrame(), 3);

  // The sun grazes the standing lid and the flag: dim, but not background.
  const std::vector<uint32_t> pixels = Draw();
  const uint32_t background = At(pixels, lidCentre + PVector3(0, 0, 1.2f));
  const uint32_t lidPixel = At(pixels, lidCentre);
  EXPECT_GT(Brightness(lidPixel), Brightness(background) + 20) << std::hex << lidPixel;
  EXPECT_GT((lidPixel >> 16) & 0xFF, lidPixel & 0xFF) << "the lid's wood is warm";
  const uint32_t flagPixel =
      At(pixels, Vec3TransformCoord(PVector3(0.4f, 0, 2.45f), flag->GetWorldMatrix()));
  const int red = int((flagPixel >> 16) & 0xFF);
  EXPECT_GT(red, 2 * int((flagPixel >> 8) & 0xFF)) << std::hex << flagPixel << " the flag is red";
  EXPECT_GT(red, int(background >> 16 & 0xFF) + 10) << std::hex << flagPixel;
  SavePicture(pixels, "animated_scene.tga");
}
