// The demo sky drawn by the frame on the real OpenGL device and read back: at
// noon and at night, with and without clouds. The pictures are written to the
// build's tests/DynamicSky folder for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/Skyscape.h"
#include "support/BuildPaths.h"
#include "support/GLSceneTest.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class SkyGLTest : public GLSceneTest {
 protected:
  SkyGLTest() : GLSceneTest(kWidth, kHeight) {}

  void SetUp() override {
    ResetSettings();
    g_SunPosition = PVector3();
    // The built game directory's sky: its text files, effects and textures.
    std::filesystem::create_directories("data");
    for (const char* folder : {"Clouds", "Effects", "Textures"}) {
      std::filesystem::copy(std::filesystem::path(BuiltGameDir()) / "Data" / folder,
                            std::filesystem::path("data") / folder,
                            std::filesystem::copy_options::recursive);
    }
    // The demo sky started at its night keyframe.
    std::ifstream noon("data/Clouds/skyscape0.txt");
    std::ofstream night("data/Clouds/skyscape3.txt");
    for (std::string line; std::getline(noon, line);) {
      night << (line.rfind("start ", 0) == 0 ? "start 3" : line) << "\n";
    }
    ASSERT_TRUE(night.good());
    night.close();
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    m_render->SetDefaultStates();
    RegisterDynamicSky();
  }

  void TearDown() override {
    GLSceneTest::TearDown();
    CPRender::SetSkyFactory(nullptr);
  }

  // Loads the sky of the number and draws two frames looking at `target`
  // from the origin; returns the pixels.
  std::vector<uint32_t> Draw(int number, const PVector3& target) {
    m_render->LoadSky(number);
    EXPECT_NE(m_render->GetSky(), nullptr) << m_log.Text();
    Aim(target);
    m_render->RenderFrame();
    m_render->RenderFrame();
    return ReadFrame();
  }

  void Aim(const PVector3& target) {
    AimMainCamera(m_camera, PVector3(0, 0, 0), target, 1.0471976f, 2000);
  }

  // The pixel of a direction from the sky's eye, clamped to the picture.
  uint32_t Toward(const std::vector<uint32_t>& pixels, const PVector3& direction) const {
    const PVector3 p = m_render->WorldToScreen(direction);
    const int x = std::clamp(int(p.x), 0, kWidth - 1);
    const int y = std::clamp(int(p.y), 0, kHeight - 1);
    return pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu;
  }

  void Save(const std::vector<uint32_t>& pixels, const char* name) const {
    SavePicture(pixels, name);
  }
};

TEST_F(SkyGLTest, NoonAndNight) {
  // Looking up, a little to the north, away from the sun in the south.
  const PVector3 up(0, 0.35f, 1);
  const auto noon = Draw(0, up);
  EXPECT_EQ(m_render->GetFogColor(), 0xFFAAC3E1u) << "noon's fog";
  EXPECT_EQ(g_Device->GetRenderState(PRenderState::FogColor), 0xFFAAC3E1u);
  const uint32_t noonZenith = Toward(noon, PVector3(0, 0, 1000));
  Save(noon, "sky_noon.tga");

  const auto night = Draw(3, up);
  EXPECT_EQ(m_render->GetFogColor(), 0xFF141928u) << "night's fog";
  const uint32_t nightZenith = Toward(night, PVector3(0, 0, 1000));
  Save(night, "sky_night.tga");

  EXPECT_GT(Brightness(noonZenith), Brightness(nightZenith) + 200);
  EXPECT_GT(Blue(noonZenith), Blue(nightZenith) + 100);
  EXPECT_GT(Blue(noonZenith), Red(noonZenith) + 60) << "a blue sky at noon";
  EXPECT_LT(Brightness(nightZenith), 120) << "a dark sky at night";
}

TEST_F(SkyGLTest, CloudsStandOutFromTheDome) {
  // Aimed at a cloud of the fair layer.
  m_render->LoadSky(0);
  auto* sky = dynamic_cast<Skyscape*>(m_render->GetSky());
  ASSERT_NE(sky, nullptr);
  const PVector3 cloud = sky->GetCloudLayer("layer_fair.txt")->GetCloudList()[3]->GetCentre();
  const auto clouds = Draw(0, cloud);
  Save(clouds, "sky_clouds.tga");
  // The same view of a sky whose fair layer has no clouds: the dome behind.
  std::string text;
  {
    std::ifstream in("data/Clouds/layer_fair.txt");
    for (std::string line; std::getline(in, line);) {
      text += (line.rfind("clouds ", 0) == 0 ? "clouds 0" : line) + "\n";
    }
  }
  TempDir::WriteFile("data/Clouds/layer_fair.txt", text);
  const auto clear = Draw(0, cloud);
  Save(clear, "sky_clear.tga");
  const uint32_t withCloud = Toward(clouds, cloud);
  const uint32_t dome = Toward(clear, cloud);
  EXPECT_GT(std::abs(Brightness(withCloud) - Brightness(dome)) +
                std::abs(Blue(withCloud) - Red(withCloud) - (Blue(dome) - Red(dome))),
            40)
      << std::hex << withCloud << " over " << dome;
  // Clouds are whiter than the blue dome: red comes close to blue.
  EXPECT_LT(Blue(withCloud) - Red(withCloud), Blue(dome) - Red(dome));
}

}  // namespace
