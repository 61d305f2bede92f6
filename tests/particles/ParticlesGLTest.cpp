// A fountain of sparks drawn by the frame on the real OpenGL device and read
// back: bright pixels above the emitter, none below the ground plane. The last
// frame is written to "particles_fountain.tga" beside the test program.
#include <gtest/gtest.h>

#include <fstream>

#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "particles/ParticlesFixture.h"
#include "platform/AppWindow.h"
#include "platform/Random.h"
#include "platform/gfx/ImageWriter.h"
#include "support/BuildPaths.h"
#include "support/GLTestWindow.h"
#include "support/TestPicture.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A round white glow whose alpha falls off from the centre.
std::vector<uint8_t> GlowTga() {
  PImageLevel level;
  level.width = 16;
  level.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const float dx = (float(x) + 0.5f) / 8 - 1;
      const float dy = (float(y) + 0.5f) / 8 - 1;
      const float a = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
      level.pixels.insert(level.pixels.end(), {255, 255, 255, uint8_t(a * 255)});
    }
  }
  return EncodeTga(level, true, false);
}

std::string ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FountainOwner : public IPParticleOwner {
 public:
  const PMatrix& GetOwnerWorldMatrix() const override { return world; }
  void DamageScriptOwner(float) override {}
  void ApplyMaterialOverrideToScriptOwner() override {}
  PMatrix world = MatrixTranslation(0, 0, 0.5f);
};

}  // namespace

TEST_F(ParticlesTest, SparkFountainLightsTheSkyAboveTheEmitterOnly) {
  g_Settings = CPSettings();
  g_Settings.screenWidth = kWidth;
  g_Settings.screenHeight = kHeight;
  // The particles as drawn, without the post effects' glow.
  g_Settings.bloom = 0;
  AppWindow window;
  ASSERT_TRUE(window.Create("test", kWidth, kHeight, true));
  CPKernel kernel;
  kernel.SetWindow(&window);
  TempDir::WriteFile("data/textures/spark.tga", GlowTga());
  TempDir::WriteFile("data/effects/particle_add.fx",
                     ReadSource(std::string(SourceDataDir()) + "/Effects/particle_add.fx"));
  ParticleTables tables;
  tables.particles =
      "spark spark.tga particle_add.fx 1 1 0 0 3 1:1:0.9:0.6:0.15,0:1:0.5:0.1:0.08\n";
  // Up at 6 units a second inside a 40-degree cone, falling at 9.8; a life of
  // 1 s ends before a spark comes back down to the emitter.
  tables.emitters = "fountain spark 1 0.15 0 1 6 40 0 0 1 0 0 -9.8 0.05 0.05 0\n";
  tables.flames = "";
  tables.spots = "";
  auto materials = std::make_unique<CPMaterialManager>();
  auto render = std::make_unique<CPRender>();
  ASSERT_TRUE(render->Start()) << m_log.Text();
  render->SetFogColor(0xFF000000);
  render->SetDefaultStates();
  ASSERT_TRUE(StartManager(tables)) << m_log.Text();

  // Level with the emitter's base, 5 units away: screen up is +z, and the
  // ground plane z = 0 is the middle row.
  AimCamera(m_camera, PVector3(0, -5, 0), PVector3(0, 0, 0));
  g_MainCamera = &m_camera;
  render->SetLayerCamera(19, &m_camera);

  SRand(7);
  FountainOwner owner;
  CPParticleSystem fountain(&owner, {"fountain"});
  fountain.SetInterval(0.02f);
  fountain.Start();
  g_FrameTime = 1.0f / 30.0f;
  for (int frame = 0; frame < 45; ++frame) {
    ++g_FrameCount;
    fountain.Update();
    m_manager->Update();
    render->RenderFrame();
  }
  EXPECT_GT(m_manager->GetParticleCount(), 20u);

  const std::vector<uint32_t> pixels = ReadBackBuffer(*g_Device, kWidth, kHeight);
  int brightAbove = 0;
  int brightBelow = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (Brightness(pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) > 150) {
        (y < kHeight / 2 ? brightAbove : brightBelow)++;
      }
    }
  }
  EXPECT_GT(brightAbove, 40) << "sparks above the emitter";
  EXPECT_EQ(brightBelow, 0) << "nothing below the ground plane";

  // Kept for people to look at.
  SaveTestPicture(pixels, kWidth, kHeight, "particles_fountain.tga");

  render->SetLayerCamera(19, nullptr);
  m_manager.reset();
  render.reset();
  materials.reset();
  g_Settings = CPSettings();
  g_FrameCount = 0;
}
