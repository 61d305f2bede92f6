// The renderer on the real OpenGL device, read back from the back buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Render/PDevice.h"
#include "Render/PEffect.h"
#include "Render/PRender.h"
#include "Render/PTexture.h"
#include "Render/PVertex.h"
#include "engine/PConfig.h"
#include "engine/PKernel.h"
#include "platform/AppWindow.h"
#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TextureFiles.h"

namespace {

// Fixture for drawing on a real window: each test starts from default settings sized 1024 by 768,
// creates the window and hands it to the kernel before any renderer starts. Because g_Settings is
// global, TearDown resets it so later tests see the defaults again.
class RenderGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;

  // The settings must hold the size before the renderer starts, because the device reads them when
  // it is created. If the window cannot be made, ASSERT_TRUE stops the test here.
  void SetUp() override {
    g_Settings = CPSettings();
    g_Settings.screenWidth = kWidth;
    g_Settings.screenHeight = kHeight;
    ASSERT_TRUE(m_window.Create("test", kWidth, kHeight, true));
    m_kernel.SetWindow(&m_window);
  }
  void TearDown() override { g_Settings = CPSettings(); }

  // Reads the whole back buffer on every call and indexes it row by row, so g_Device must already
  // be started. For example, (100, 100) is element 100 * 1024 + 100 = 102500. The top byte is
  // masked off so that results compare with the 24-bit colour constants below.
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(g_Device->ReadPixels(&pixels, &width, &height), kGfxOk);
    EXPECT_EQ(width, uint32_t(kWidth));
    return pixels[size_t(y) * width + x] & 0xFFFFFFu;
  }

  TempDir m_dir;
  LogCapture m_log;
  AppWindow m_window;
  CPKernel m_kernel;
};

// Plain RGB values, matching what Pixel returns. The tests OR in 0xFF000000 when they need opaque
// texels.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

}  // namespace

// The bar is sampled on row 763, which lies inside the bar. At 0 per cent the bar has no width, so
// the blue splash shows through. At 50 per cent the bar ends near x 512, so x 509 is green and x
// 514 is the splash's blue.
TEST_F(RenderGLTest, LoadingScreenFillsUp) {
  TempDir::WriteFile("data/textures/publisher.tga",
                     TwoToneTga(64, 64, 32, 0xFF000000 | kRed, 0xFF000000 | kBlue));
  TempDir::WriteFile("data/textures/load.tga", TwoToneTga(16, 4, 4, 0xFF000000 | kGreen, 0));
  CPRender render;
  ASSERT_TRUE(render.Start()) << m_log.Text();
  struct Case {
    int percent;
    int x;
    uint32_t expected;  // on the bar's rows
  };
  const Case cases[] = {
      {0, 2, kBlue},    {0, 600, kBlue},    {50, 2, kGreen},     {50, 509, kGreen},
      {50, 514, kBlue}, {100, 600, kGreen}, {100, 1023, kGreen},
  };
  for (const Case& c : cases) {
    // Each call draws and presents a full loading screen, so the following reads see that screen
    // alone.
    render.DrawLoadingScreen(c.percent);
    EXPECT_EQ(Pixel(c.x, 763), c.expected) << c.percent << "% at x " << c.x;
    // The splash: the image's top half over the top of the screen, its
    // bottom half from two thirds of the way down.
    EXPECT_EQ(Pixel(100, 100), kRed);
    EXPECT_EQ(Pixel(900, 700), kBlue);
    EXPECT_EQ(Pixel(500, 757), kBlue) << "the bar starts at row 758";
  }
  render.Stop();
}

// A loading-screen image that cannot be decoded shows as the texture fallback
// ("error.tga", else the built-in magenta and black chequers) on every screen,
// and is reported once, not once per screen.
TEST_F(RenderGLTest, BrokenLoadingScreenImagesShowTheFallbackAndAreReportedOnce) {
  constexpr uint32_t kMagenta = 0xFF00FF;
  constexpr uint32_t kCyan = 0x00FFFF;
  // The same broken images are tried twice: once with no error.tga, so the built-in chequers are
  // used, and once with a cyan error.tga.
  for (const bool errorFile : {false, true}) {
    SCOPED_TRACE(errorFile ? "with error.tga" : "without error.tga");
    // The file is removed first so that the cyan file written by an earlier round cannot leak into
    // the round without it.
    std::filesystem::remove("data/textures/error.tga");
    if (errorFile) {
      TempDir::WriteFile("data/textures/error.tga", SolidTga(8, 8, 0xFF000000 | kCyan));
    }
    TempDir::WriteFile("data/textures/publisher.tga", std::string("not an image \x1B[2J"));
    TempDir::WriteFile("data/textures/load.tga", std::string(20, '\xFF'));
    // The log is cleared for each round so that the report count below covers only this round's
    // start and its eight screens.
    m_log.Clear();
    CPRender render;
    ASSERT_TRUE(render.Start()) << m_log.Text();
    for (const int percent : {10, 20, 35, 45, 65, 75, 85, 100}) {
      render.DrawLoadingScreen(percent);
    }
    // The chequers are filtered where they are stretched: every pixel is a
    // blend of magenta and black (never white), and over the splash both
    // show pure somewhere (the bar's row lies between two rows of chequers).
    const auto check = [&](const std::set<uint32_t>& colours, const char* where) {
      if (errorFile) {
        EXPECT_EQ(colours, std::set<uint32_t>{kCyan}) << where;
        return;
      }
      // Only the splash is large enough to be sure of showing both pure magenta and pure black.
      // The bar row may show only blends.
      if (std::string(where) == "splash") {
        EXPECT_TRUE(colours.count(kMagenta) && colours.count(0)) << where;
      }
      for (const uint32_t c : colours) {
        // A blend of magenta (FF00FF) and black keeps green at zero and red equal to blue. For
        // example, 7F007F passes, while white or any cyan would fail.
        EXPECT_TRUE((c & 0xFF00) == 0 && (c >> 16) == (c & 0xFF)) << where << std::hex << c;
      }
    };
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_EQ(g_Device->ReadPixels(&pixels, &width, &height), kGfxOk);
    ASSERT_EQ(width, uint32_t(kWidth));
    std::set<uint32_t> splash, bar;
    for (int x = 0; x < kWidth; ++x) {
      // Every third row above row 700 is sampled. This is enough to catch both chequer colours
      // without reading every pixel.
      for (int y = 0; y < 700; y += 3) {
        splash.insert(pixels[size_t(y) * width + x] & 0xFFFFFFu);
      }
      bar.insert(pixels[size_t(763) * width + x] & 0xFFFFFFu);
    }
    check(splash, "splash");
    check(bar, "bar");
    size_t reports = 0;
    for (size_t at = 0; (at = m_log.Text().find("DXError if", at)) != std::string::npos; ++at) {
      ++reports;
    }
    // There is one report per broken image across the start and all eight screens: two in all.
    EXPECT_EQ(reports, 2u) << m_log.Text();
    render.Stop();
  }
}

// The left half is drawn with a texture times a tint, and the right half with the scene ambient
// colour. Both effects are loaded through CPEffectManager.
TEST_F(RenderGLTest, TextureAndEffectsDrawThroughTheirManagers) {
  TempDir::WriteFile("data/textures/stripes.tga",
                     TwoToneTga(32, 32, 16, 0xFF000000 | kRed, 0xFF000000 | kGreen));
  TempDir::WriteFile("data/effects/tinted.fx", R"(parameter texture tex0
parameter float4 tint 1 1 1 1
glsl fragment tinted
void main() {
  mud_FragColor = texture(tex0, mud_vTex0) * tint;
}
end
technique t
  pass p
    fragment tinted
)");
  TempDir::WriteFile("data/effects/ambient.fx", R"(glsl fragment ambient
void main() {
  mud_FragColor = g_vAmbient;
}
end
technique t
  pass p
    fragment ambient
)");
  CPRender render;
  ASSERT_TRUE(render.Start()) << m_log.Text();
  {
    CPTextureManager textures;
    CPEffectManager effects;
    CPSmartPtr<CPEffect> tinted = effects.GetEffect("tinted.fx");
    // The ",shared" key loads the same file a second time as a shared effect. The first one loaded
    // this way is the one GetSharedEffect returns, as the check below requires.
    CPSmartPtr<CPEffect> first = effects.GetEffect("tinted.fx,shared");
    CPSmartPtr<CPEffect> ambient = effects.GetEffect("ambient.fx,shared");
    CPSmartPtr<CPTextureBlock> block = textures.GetTextureBlock({"stripes.tga"});
    ASSERT_NE(tinted->GetEffect(), nullptr) << m_log.Text();
    ASSERT_NE(ambient->GetEffect(), nullptr) << m_log.Text();
    ASSERT_EQ(effects.GetSharedEffect(), first->GetEffect());
    tinted->SetTextures(block.Get());
    IGfxEffect* fx = tinted->GetEffect();
    // Tinting yellow (1, 1, 0) leaves red and green texels unchanged. So the left half must still
    // show the texture's own red top and green bottom.
    fx->SetVector(fx->GetParameterByName("tint"), PVector4(1, 1, 0, 1));
    // Scene values set through the first shared effect reach the other one.
    effects.GetSharedEffect()->SetVector(effects.GetSharedHandle(SHARED_AMBIENT),
                                         PVector4(0, 0, 1, 1));

    render.SetDefaultStates();
    IGfxDevice& d = *g_Device;
    d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.BeginScene();
    d.SetFVF(kScreenVertexFormat);
    // The corners are shifted by half a pixel so that texels land on pixel centres. The strip runs
    // from x1 to x0, with u going from 1 to 0 and v from 0 at the top to 1 at the bottom.
    auto quad = [&](float x0, float x1) {
      const CPScreenVertex v[4] = {
          {x1 - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
          {x1 - 0.5f, kHeight - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1},
          {x0 - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
          {x0 - 0.5f, kHeight - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
      };
      d.DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, v, sizeof(CPScreenVertex));
    };
    for (auto [effect, x0, x1] :
         {std::tuple{tinted.Get(), 0.0f, 512.0f}, std::tuple{ambient.Get(), 512.0f, 1024.0f}}) {
      uint32_t passes = 0;
      ASSERT_EQ(effect->GetEffect()->Begin(&passes), kGfxOk);
      for (uint32_t pass = 0; pass < passes; ++pass) {
        effect->GetEffect()->BeginPass(pass);
        // Depth testing is turned off inside each pass. The later check on ZEnable then shows
        // whether End restored the state the effect found.
        d.SetRenderState(PRenderState::ZEnable, 0);
        quad(x0, x1);
        effect->GetEffect()->EndPass();
      }
      effect->GetEffect()->End();
    }
    d.EndScene();
    EXPECT_EQ(Pixel(100, 100), kRed) << "the texture's top half, tinted yellow";
    EXPECT_EQ(Pixel(100, 700), kGreen);
    // The right half's blue can only come from the ambient value set through the other shared
    // effect.
    EXPECT_EQ(Pixel(700, 300), kBlue);
    EXPECT_EQ(d.GetRenderState(PRenderState::ZEnable), 1u) << "the effect put its states back";
  }
  render.Stop();
}

// Every file in the source Effects folder is copied in, so that effects which include others can
// find them.
TEST_F(RenderGLTest, DemoEffectsCompileWithoutFallingBack) {
  namespace fs = std::filesystem;
  fs::create_directories("data/effects");
  for (const auto& entry : fs::directory_iterator(fs::path(SourceDataDir()) / "Effects")) {
    fs::copy_file(entry.path(), fs::path("data/effects") / entry.path().filename());
  }
  CPRender render;
  ASSERT_TRUE(render.Start()) << m_log.Text();
  CPEffectManager effects;
  for (const char* name : {"simple.fx", "error.fx", "shad2.fx"}) {
    // The log is cleared for each name so that any fallback or compile message is charged to the
    // effect that caused it.
    m_log.Clear();
    CPSmartPtr<CPEffect> effect = effects.GetEffect(name);
    ASSERT_NE(effect->GetEffect(), nullptr) << name;
    EXPECT_EQ(effect->GetKey(), name);
    // Technique 0 being current and the log staying empty together show that the first technique
    // compiled, with no fallback.
    EXPECT_EQ(effect->GetEffect()->GetCurrentTechnique(), 0) << name << m_log.Text();
    EXPECT_EQ(m_log.Text(), "") << name;
  }
  render.Stop();
}
