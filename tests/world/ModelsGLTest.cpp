// The demo models loaded from the built game directory and drawn by the frame
// on the real OpenGL device: the crate's faces lit differently by the sun,
// the lamp's glow sprite drawn; then the crate with its lid opened by its
// part animation beside the waving flag. The frames are written to
// "models_scene.tga" and "animated_scene.tga" beside the test program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PLight.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PKernel.h"
#include "platform/AppWindow.h"
#include "platform/gfx/ImageWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestPicture.h"
#include "world/PObjectLoader.h"
#include "world/PPartAnimation.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

int Brightness(uint32_t rgb) {
  return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

class ModelsGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_Settings.screenWidth = kWidth;
    g_Settings.screenHeight = kHeight;
    g_FrameCount = 0;
    // The log opened in the temporary directory; the data comes from the
    // game directory the build made.
    std::filesystem::current_path(MUD_GAME_DIR);
    ASSERT_TRUE(m_window.Create("test", kWidth, kHeight, true));
    m_kernel.SetWindow(&m_window);
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    ASSERT_TRUE(m_render->Start()) << m_log.Text();
    m_render->SetAmbient(0xFF202020, 0.125f, 0.125f, 0.125f);
    m_render->SetDefaultStates();
    m_camera.SetEye(PVector3(4, -5, 3));
    m_camera.SetTarget(PVector3(0, 0, 0.6f));
    m_camera.SetUp(PVector3(0, 0, 1));
    m_camera.SetFov(1.2f);
    m_camera.SetNear(0.5f);
    m_camera.SetFar(500);
    m_camera.Update();
    g_MainCamera = &m_camera;
    m_render->SetLayerCamera(19, &m_camera);

    // A sun from +x, a little from -y and from above.
    m_sun = std::make_unique<CPGameObject>("sun");
    auto* light = new CPLight();
    light->GetRecord().type = LIGHT_DIRECTIONAL;
    light->GetRecord().direction = Vec3Normalize(PVector3(-1, 0.3f, -0.5f));
    light->GetRecord().diffuse = {1, 1, 1, 1};
    m_sun->SetRenderObject(RENDERKIND_LIGHT, light);
  }

  void TearDown() override {
    m_render->SetLayerCamera(19, nullptr);
    g_MainCamera = nullptr;
    m_render.reset();
    for (CPGameObject* root : m_roots) {
      delete root;
    }
    m_materials.reset();
    g_Settings = CPSettings();
    g_GameTime = 0;
    g_FrameTime = 0;
    std::filesystem::current_path(m_dir.Path());
  }

  std::vector<uint32_t> Draw() {
    ++g_FrameCount;
    CPRenderBlock& block = *m_render->GetRenderBlock();
    block.AddObject(m_sun.get());
    for (CPGameObject* root : m_roots) {
      block.AddObjectTree(root);
    }
    m_render->RenderFrame();
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    EXPECT_EQ(g_Device->ReadPixels(&pixels, &width, &height), kGfxOk);
    EXPECT_EQ(width, uint32_t(kWidth));
    return pixels;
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

  std::pair<int, int> Project(const PVector3& p) const {
    const PVector3 ndc = Vec3TransformCoord(p, m_camera.GetViewProjection());
    return {int((ndc.x + 1) * kWidth / 2), int((1 - ndc.y) * kHeight / 2)};
  }
  uint32_t At(const std::vector<uint32_t>& pixels, const PVector3& p) const {
    const auto [x, y] = Project(p);
    EXPECT_TRUE(x >= 0 && y >= 0 && x < kWidth && y < kHeight) << x << ", " << y;
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
      return 0;
    }
    return pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
  }

  std::filesystem::path m_startDir = std::filesystem::current_path();
  TempDir m_dir;
  LogCapture m_log;
  AppWindow m_window;
  CPKernel m_kernel;
  std::unique_ptr<CPMaterialManager> m_materials;
  std::unique_ptr<CPRender> m_render;
  CPAnimationManager m_animations;
  CPObjectLoader m_loader;
  CPPerspectiveCamera m_camera;
  std::unique_ptr<CPGameObject> m_sun;
  std::vector<CPGameObject*> m_roots;
};

}  // namespace

TEST_F(ModelsGLTest, DemoModelsDrawnWithLitFacesAndASprite) {
  CPGameObject* crate = Place("crate.rdf", PVector3(0, 0, 0));
  CPGameObject* lamp = Place("lamppost.rdf", PVector3(-1.5f, 2.5f, -2.6f));
  Place("car.rdf", PVector3(3, 6, 0));
  ASSERT_TRUE(crate && lamp);
  ASSERT_TRUE(crate->GetChild("lid"));
  ASSERT_TRUE(lamp->FindChild("glow"));

  ++g_FrameCount;
  CPRenderBlock& block = *m_render->GetRenderBlock();
  block.AddObject(m_sun.get());
  for (CPGameObject* root : m_roots) {
    block.AddObjectTree(root);
  }
  m_render->RenderFrame();
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  ASSERT_EQ(g_Device->ReadPixels(&pixels, &width, &height), kGfxOk);
  ASSERT_EQ(width, uint32_t(kWidth));

  // The face towards the sun (+x) against the one it grazes (-y).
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
      const uint32_t rgb = pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
      glow = Brightness(rgb) > Brightness(glow) ? rgb : glow;
    }
  }
  EXPECT_GT(Brightness(glow), 500) << std::hex << glow;
  EXPECT_GT((glow >> 16) & 0xFF, glow & 0xFF);
  // Near its rim the glow's alpha lets the dark background through.
  const uint32_t rim = At(pixels, head + PVector3(0, 0, -0.38f));
  EXPECT_LT(Brightness(rim), Brightness(glow) - 200) << std::hex << rim;

  SaveTestPicture(pixels, kWidth, kHeight, m_startDir / "models_scene.tga");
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
  SaveTestPicture(pixels, kWidth, kHeight, m_startDir / "animated_scene.tga");
}
