/*
 * Tests CPRender against a null graphics system that each test installs through a factory. The
 * factory copies the fixture's mode list, display formats, an anisotropy limit of 8 and a creation
 * result into every new CNullGfxSystem, and keeps a pointer to it. A test therefore sets those
 * fields before Start, then reads back the present parameters, and the latest device's recorded
 * calls, draws and presents. The tests cover start and stop, full-screen mode listing, default
 * states and how CPDeviceObject observers are told around a device reset. They also cover the
 * loading screen's geometry and image lifetime, the blur grid, leaked objects and the event counts
 * written to a file.
 */
#include "Render/PRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Render/PDevice.h"
#include "Render/PDeviceObject.h"
#include "Render/PMaterial.h"
#include "Render/PVertex.h"
#include "engine/PConfig.h"
#include "engine/PEventCounts.h"
#include "platform/gfx/NullDevice.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TextureFiles.h"

namespace {

// g_Settings, the factory and g_DXT5Supported are all global, so TearDown resets each of them.
// Otherwise the next test would inherit a null system or a stale flag.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    // The fixture fields are read only when the renderer creates its system, not when the factory
    // is installed. Each creation also overwrites m_system.
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      system->modes = m_modes;
      system->displayFormats = m_displayFormats;
      system->maxAnisotropy = 8;
      system->createResult = m_createResult;
      return system;
    });
  }
  void TearDown() override {
    SetGfxSystemFactory(nullptr);
    g_Settings = CPSettings();
    g_DXT5Supported = false;
  }
  // Returns null before any Start, and otherwise the device made by the most recent system.
  CNullDevice* Device() const { return m_system ? m_system->lastDevice : nullptr; }

  // Reinterprets a draw's recorded bytes as screen vertices. Any trailing bytes short of a whole
  // vertex are dropped, and memcpy avoids reading the bytes at a misaligned address.
  std::vector<CPScreenVertex> Vertices(const PNullDraw& draw) {
    std::vector<CPScreenVertex> vertices(draw.vertices.size() / sizeof(CPScreenVertex));
    std::memcpy(vertices.data(), draw.vertices.data(), draw.vertices.size());
    return vertices;
  }

  TempDir m_dir;
  LogCapture m_log;
  CNullGfxSystem* m_system = nullptr;
  std::vector<PDisplayMode> m_modes;
  // With only this format, a 16-bit request finds none of its own. The fallback test relies on
  // this.
  std::vector<PFormat> m_displayFormats = {FMT_X8R8G8B8};
  GfxResult m_createResult = kGfxOk;
};

}  // namespace

TEST_F(RenderTest, StartsAWindowedDeviceFromTheSettings) {
  g_Settings.screenWidth = 800;
  g_Settings.screenHeight = 600;
  CPRender render;
  // These are the values before Start, checked so that later tests can rely on them as the
  // defaults.
  EXPECT_EQ(render.GetPriority(), 5000);
  // Values that other code writes later, at their starting values.
  EXPECT_TRUE(render.GetWires().empty());
  EXPECT_EQ(render.GetMotionBlur(), 0);
  EXPECT_EQ(render.GetMotionBlurAmount(), 0.0f);
  EXPECT_EQ(render.GetBlurAlpha(), 255);
  EXPECT_EQ(render.GetTuningIndex(), 0);
  EXPECT_EQ(render.GetLightIntensity(), 2.0f);
  ASSERT_TRUE(render.Start());
  EXPECT_EQ(GetRender(), &render);
  EXPECT_EQ(g_Device, render.GetDevice());
  const PPresentParameters& p = m_system->lastParameters;
  EXPECT_TRUE(p.windowed);
  EXPECT_EQ(p.backBufferWidth, 800u);
  EXPECT_EQ(p.backBufferHeight, 600u);
  // In a window the back buffer takes A8R8G8B8, whatever the display format is.
  EXPECT_EQ(p.backBufferFormat, FMT_A8R8G8B8);
  EXPECT_EQ(p.backBufferCount, 1u);
  EXPECT_TRUE(p.enableAutoDepthStencil);
  EXPECT_EQ(p.autoDepthStencilFormat, FMT_D16);
  EXPECT_TRUE(p.presentImmediately);
  EXPECT_TRUE(p.swapEffectDiscard);
  EXPECT_TRUE(render.GetVideoModes().empty());
  EXPECT_FALSE(m_log.Contains("видеорежимы")) << "no mode list in a window";
  EXPECT_FALSE(g_DXT5Supported);
  EXPECT_TRUE(m_log.Contains("Инициализация рендеринга"));
  // The log text has no trailing line break of its own.
  EXPECT_FALSE(m_log.Contains("Инициализация рендеринга\n")) << "the text as it stands";
  EXPECT_EQ(render.GetMaxAnisotropy(), 8u);
  // The loading screen at 0 per cent was drawn and shown.
  EXPECT_EQ(Device()->Draws().size(), 2u);
  EXPECT_EQ(Device()->PresentCount(), 1u);
  EXPECT_EQ(render.GetTaskType(), TASK_SYSTEM);
  EXPECT_FALSE(render.Start()) << "a started task does not start again";
  render.Stop();
  EXPECT_EQ(g_Device, nullptr);
  EXPECT_EQ(render.GetDevice(), nullptr);
  // After Stop there is no device, so these calls must return without drawing.
  render.DrawLoadingScreen(50);  // nothing left to draw on
  render.RenderFrame();
}

TEST_F(RenderTest, DeviceThatCannotBeCreatedFailsTheStart) {
  m_createResult = kGfxNotAvailable;
  CPRender render;
  EXPECT_FALSE(render.Start());
  // A failed creation is logged with the renderer's source path and the device error's name, and
  // the task is left unstarted.
  EXPECT_TRUE(m_log.Contains("DXError if Render\\PRender")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("D3DERR_NOTAVAILABLE"));
  EXPECT_EQ(g_Device, nullptr);
  EXPECT_FALSE(render.IsStarted());
}

// Modes are filtered and merged by size. 640x480 appears at two refresh rates but is listed once,
// and 1152x864 and 1280x720 are not listed sizes, so they are dropped.
TEST_F(RenderTest, FullScreenListsEachModeOnceAndPicksTheFormats) {
  g_Settings.fullScreen = 1;
  g_Settings.screenBPP = 32;
  m_displayFormats = {FMT_X8R8G8B8, FMT_A1R5G5B5};
  m_modes = {
      {640, 480, 60, FMT_X8R8G8B8},  {640, 480, 75, FMT_X8R8G8B8},   // two refresh rates
      {1024, 768, 60, FMT_X8R8G8B8}, {1152, 864, 60, FMT_X8R8G8B8},  // not a listed size
      {800, 600, 60, FMT_A1R5G5B5},  {1280, 1024, 60, FMT_X8R8G8B8}, {1280, 720, 60, FMT_X8R8G8B8},
  };
  CPRender render;
  ASSERT_TRUE(render.Start());
  // Each depth takes the display format that matches it: A1R5G5B5 for 16 bits and X8R8G8B8 for 32.
  EXPECT_EQ(render.Get16BitFormat(), FMT_A1R5G5B5);
  EXPECT_EQ(render.Get32BitFormat(), FMT_X8R8G8B8);
  // The initialisers give height before width. The 16-bit mode comes first, then the 32-bit modes
  // by size.
  const std::vector<CPVideoMode> expected = {
      {600, 800, FMT_A1R5G5B5},
      {480, 640, FMT_X8R8G8B8},
      {768, 1024, FMT_X8R8G8B8},
      {1024, 1280, FMT_X8R8G8B8},
  };
  EXPECT_EQ(render.GetVideoModes(), expected);
  // The log's texts exactly: the title, one text per mode, a final line break;
  // the log gives each text without a line end a line of its own.
  EXPECT_TRUE(m_log.Contains(
      "\nДоступные видеорежимы\n800x600x16\n640x480x32\n1024x768x32\n1280x1024x32\n"))
      << m_log.Text();
  const PPresentParameters& p = m_system->lastParameters;
  EXPECT_FALSE(p.windowed);
  // In full screen the back buffer takes the chosen display format, not the A8R8G8B8 used in a
  // window.
  EXPECT_EQ(p.backBufferFormat, FMT_X8R8G8B8);
  EXPECT_TRUE(p.discardDepthStencil);
  EXPECT_TRUE(g_DXT5Supported);
  EXPECT_GE(Device()->FindCall("SetRenderState 161 0"), 0) << "no multisampling";
}

TEST_F(RenderTest, SixteenBitFullScreenTakesTheThirtyTwoBitFormatWhenItHasNoneOfItsOwn) {
  // The fixture's only display format is X8R8G8B8, so the 16-bit request has to fall back to it.
  g_Settings.fullScreen = 1;  // screenBPP keeps its default of 16
  CPRender render;
  ASSERT_TRUE(render.Start());
  EXPECT_EQ(render.Get16BitFormat(), FMT_X8R8G8B8);
  EXPECT_EQ(m_system->lastParameters.backBufferFormat, FMT_X8R8G8B8);
}

// Each mode is logged with its format's real depth, whichever request took it.
TEST_F(RenderTest, ModesAreLoggedWithTheirRealDepth) {
  g_Settings.fullScreen = 1;
  const struct {
    std::vector<PFormat> displayFormats;
    PFormat modeFormat;
    const char* logged;
  } cases[] = {
      {{FMT_X8R8G8B8}, FMT_X8R8G8B8, "640x480x32"},  // the 16-bit request took it
      {{FMT_A1R5G5B5}, FMT_A1R5G5B5, "640x480x16"},  // and the other way round
  };
  for (const auto& c : cases) {
    m_displayFormats = c.displayFormats;
    // There is a single mode in a single format, so both depth requests resolve to the same
    // format. The logged depth must come from the format itself.
    m_modes = {{640, 480, 60, c.modeFormat}};
    m_log.Clear();
    CPRender render;
    ASSERT_TRUE(render.Start());
    EXPECT_EQ(render.Get16BitFormat(), render.Get32BitFormat());
    EXPECT_TRUE(m_log.Contains(std::string("видеорежимы\n") + c.logged + "\n")) << m_log.Text();
  }
}

TEST_F(RenderTest, DefaultStates) {
  CPRender render;
  // The ambient and fog colours are stored before Start, and SetDefaultStates must apply them
  // rather than its own values.
  render.SetStoredAmbient(0xFF7F0000, PVector4(0.5f, 0, 0, 1));
  render.SetFogColor(0xFF112233);
  ASSERT_TRUE(render.Start());
  render.SetDefaultStates();
  const IGfxDevice& d = *render.GetDevice();
  struct Case {
    PRenderState state;
    uint32_t value;
  };
  const Case cases[] = {
      {PRenderState::SpecularEnable, 0},
      {PRenderState::Lighting, 1},
      {PRenderState::AlphaBlendEnable, 0},
      {PRenderState::ZEnable, 1},
      {PRenderState::ZWriteEnable, 1},
      {PRenderState::SrcBlend, BLEND_SRCALPHA},
      {PRenderState::DestBlend, BLEND_INVSRCALPHA},
      {PRenderState::ZFunc, CMP_LESSEQUAL},
      {PRenderState::DitherEnable, 0},
      {PRenderState::Clipping, 1},
      {PRenderState::CullMode, CULL_CCW},
      {PRenderState::Ambient, 0xFF7F0000},
      {PRenderState::DiffuseMaterialSource, MCS_MATERIAL},
      {PRenderState::SpecularMaterialSource, MCS_MATERIAL},
      {PRenderState::AmbientMaterialSource, MCS_MATERIAL},
      {PRenderState::FogEnable, 1},
      {PRenderState::FogVertexMode, FOG_LINEAR},
      {PRenderState::FogDensity, FloatToState(0.0f)},
      {PRenderState::FogStart, FloatToState(50.0f)},
      {PRenderState::FogEnd, FloatToState(692.0f)},
      {PRenderState::FogColor, 0xFF112233},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.GetRenderState(c.state), c.value) << uint32_t(c.state);
  }
  EXPECT_EQ(d.GetFVF(), kVertexFormat);
  EXPECT_EQ(d.GetTextureStageState(0, PTextureStageState::ColorOp), TOP_MODULATE);
  EXPECT_EQ(d.GetTextureStageState(0, PTextureStageState::ColorArg2), TA_DIFFUSE);
  EXPECT_EQ(d.GetTextureStageState(0, PTextureStageState::AlphaOp), TOP_DISABLE);
  EXPECT_EQ(d.GetTextureStageState(1, PTextureStageState::ColorOp), TOP_DISABLE);
  EXPECT_EQ(d.GetTextureStageState(1, PTextureStageState::ColorArg2), TA_CURRENT);
  EXPECT_EQ(d.GetTextureStageState(2, PTextureStageState::AlphaOp), TOP_DISABLE);
  EXPECT_EQ(d.GetSamplerState(0, PSamplerState::AddressU), TADDRESS_WRAP);
  EXPECT_EQ(d.GetSamplerState(1, PSamplerState::AddressV), TADDRESS_CLAMP);
  EXPECT_EQ(d.GetSamplerState(1, PSamplerState::MinFilter), TEXF_LINEAR);
  EXPECT_EQ(d.GetMaterial().specular, (PColorValue{0.3f, 0.3f, 0.3f, 1}));
  EXPECT_EQ(d.GetMaterial().power, 10.0f);
  const PMatrix projection = d.GetTransform(PTransform::Projection);
  EXPECT_EQ(projection.m[2][3], 1.0f);  // left-handed perspective
  // For a left-handed perspective this entry is -zn * zf / (zf - zn). With zn 0.1 and zf 1000 that
  // is -100 / 999.9, about -0.10001.
  EXPECT_NEAR(projection.m[3][2], -0.1f * 1000.0f / 999.9f, 1e-5f);
}

TEST_F(RenderTest, AnisotropicFilteringFollowsTheSetting) {
  // The setting asks for 4, but the check expects the device's limit of 8. So the setting only
  // switches the filter to anisotropic.
  g_Settings.aniso = 4.0f;
  CPRender render;
  ASSERT_TRUE(render.Start());
  render.SetDefaultStates();
  const IGfxDevice& d = *render.GetDevice();
  for (uint32_t sampler : {0u, 1u}) {
    EXPECT_EQ(d.GetSamplerState(sampler, PSamplerState::MinFilter), TEXF_ANISOTROPIC);
    EXPECT_EQ(d.GetSamplerState(sampler, PSamplerState::MagFilter), TEXF_ANISOTROPIC);
    EXPECT_EQ(d.GetSamplerState(sampler, PSamplerState::MipFilter), TEXF_LINEAR);
    EXPECT_EQ(d.GetSamplerState(sampler, PSamplerState::MaxAnisotropy), 8u);
  }
}

namespace {

// Records the device calls made before it is told of the loss and the reset.
class ResetWitness : public CPDeviceObject {
 public:
  // The device may be null; Last then reports an empty string.
  explicit ResetWitness(const CNullDevice* device) : m_device(device) {}
  void OnLostDevice() override {
    m_events.push_back("lost after " + Last());
    m_lost = true;
  }
  void OnResetDevice() override {
    m_events.push_back("reset after " + Last());
    m_lost = false;
  }
  bool IsLost() const { return m_lost; }
  std::vector<std::string> m_events;

 private:
  // "Reset" once the device's reset call has been made (objects told earlier
  // may have made device calls of their own since).
  std::string Last() const { return m_device && m_device->FindCall("Reset") >= 0 ? "Reset" : ""; }
  const CNullDevice* m_device;
  bool m_lost = false;
};

}  // namespace

// The record is cleared first so that FindCall sees only the calls the reset makes.
TEST_F(RenderTest, ResetTellsDeviceObjectsAroundTheResetInOrder) {
  CPRender render;
  ASSERT_TRUE(render.Start());
  render.SetFogColor(0xFF445566);
  ResetWitness first(Device());
  ResetWitness second(Device());
  render.SetLightCount(5);
  Device()->ClearRecord();
  render.ResetDevice();
  // Both observers are told of the loss before the device's Reset call, and of the reset only
  // after it.
  EXPECT_EQ(first.m_events, (std::vector<std::string>{"lost after ", "reset after Reset"}));
  EXPECT_EQ(second.m_events, first.m_events);
  // The default states come back after the reset, with the stored colours.
  EXPECT_GT(Device()->FindCall("SetRenderState 34 ff445566"), Device()->FindCall("Reset"));
  EXPECT_EQ(render.GetDevice()->GetRenderState(PRenderState::FogColor), 0xFF445566u);
  // A reset that works keeps the light count.
  EXPECT_EQ(render.GetLightCount(), 5);
}

TEST_F(RenderTest, FailedResetLeavesObjectsLostUntilALaterResetWorks) {
  CPRender render;
  ASSERT_TRUE(render.Start());
  ResetWitness witness(Device());
  render.SetLightCount(3);
  Device()->SetResetResult(kGfxDeviceLost);
  // With the reset failing and the cooperative level still "not reset", the device stays unusable
  // after this call.
  Device()->SetCooperativeLevel(kGfxDeviceNotReset);
  render.ResetDevice();
  EXPECT_TRUE(witness.IsLost());
  // A failed reset drops the light count to zero, and the observers stay lost.
  EXPECT_EQ(render.GetLightCount(), 0);
  EXPECT_TRUE(m_log.Contains("D3DERR_DEVICELOST")) << m_log.Text();
  // Frames are skipped while the device is not reset.
  const uint32_t presents = Device()->PresentCount();
  render.RenderFrame();
  EXPECT_EQ(Device()->PresentCount(), presents);
  // A working reset is enough for the next frame to present again.
  Device()->SetResetResult(kGfxOk);
  render.ResetDevice();
  EXPECT_FALSE(witness.IsLost());
  render.RenderFrame();
  EXPECT_EQ(Device()->PresentCount(), presents + 1);
}

// Without a device there is nothing to reset. Even so, every observer hears of the loss.
TEST_F(RenderTest, ResetWithoutADeviceStillTellsTheObjectsTheyAreLost) {
  CPRender render;
  ResetWitness witness(nullptr);
  render.ResetDevice();
  EXPECT_TRUE(witness.IsLost());
}

// A frame checks the cooperative level before any other call. It then clears to black with depth 1
// inside its scene and presents last of all.
TEST_F(RenderTest, FramesPresentAClearedBackBuffer) {
  CPRender render;
  ASSERT_TRUE(render.Start());
  Device()->ClearRecord();
  render.Update();
  const int clear = Device()->FindCall("Clear 3 ff000000 1");
  EXPECT_EQ(Device()->FindCall("TestCooperativeLevel"), 0);
  EXPECT_GT(clear, Device()->FindCall("BeginScene"));
  EXPECT_GT(Device()->FindCall("EndScene", size_t(clear)), clear);
  EXPECT_EQ(Device()->Calls().back(), "Present");
}

// The device waits for the last presented picture when a scene begins: a
// loading screen cleared before that is drawn beside the last one still in
// flight, and the software rasteriser then holds the splash long after it is
// let go.
TEST_F(RenderTest, LoadingScreenClearsWithinItsScene) {
  CPRender render;
  ASSERT_TRUE(render.Start());
  // Both the first and the last screens must clear after BeginScene and before their own EndScene.
  for (int percent : {0, 100}) {
    SCOPED_TRACE(percent);
    Device()->ClearRecord();
    render.DrawLoadingScreen(percent);
    const int begin = Device()->FindCall("BeginScene");
    const int clear = Device()->FindCall("Clear 3 ff000000 1");
    ASSERT_GE(begin, 0);
    EXPECT_GT(clear, begin);
    EXPECT_GT(Device()->FindCall("EndScene", size_t(begin)), clear);
  }
}

TEST_F(RenderTest, LoadingScreenBarGrowsWithThePercentage) {
  g_Settings.screenWidth = 1024;
  g_Settings.screenHeight = 768;
  // A square image shown on a 4:3 screen: the splash's tv of 0.75 (768 / 1024) takes only the top
  // three quarters, so the image is cropped, not squashed.
  TempDir::WriteFile("data/textures/publisher.tga", SolidTga(1024, 1024, 0xFF808080));
  TempDir::WriteFile("data/textures/load.tga", SolidTga(64, 16, 0xFF808080));
  CPRender render;
  ASSERT_TRUE(render.Start());
  ASSERT_NE(render.GetSplashTexture(), nullptr);
  ASSERT_NE(render.GetProgressTexture(), nullptr);
  for (int percent : {0, 50, 100}) {
    Device()->ClearRecord();
    render.DrawLoadingScreen(percent);
    ASSERT_EQ(Device()->Draws().size(), 2u);
    const PNullDraw& splash = Device()->Draws()[0];
    const PNullDraw& bar = Device()->Draws()[1];
    EXPECT_EQ(splash.type, PPrimitive::TriangleStrip);
    EXPECT_EQ(splash.state.fvf, kScreenVertexFormat);
    EXPECT_EQ(splash.state.textures[0], render.GetSplashTexture());
    EXPECT_EQ(bar.state.textures[0], render.GetProgressTexture());
    // Both quads are drawn flat: no depth, lighting, fog or culling, with the texture colour taken
    // as it is.
    for (const PNullDraw* draw : {&splash, &bar}) {
      const auto& rs = draw->state.renderStates;
      EXPECT_EQ(rs[uint32_t(PRenderState::ZEnable)], 0u);
      EXPECT_EQ(rs[uint32_t(PRenderState::ZWriteEnable)], 0u);
      EXPECT_EQ(rs[uint32_t(PRenderState::Lighting)], 0u);
      EXPECT_EQ(rs[uint32_t(PRenderState::FogEnable)], 0u);
      EXPECT_EQ(rs[uint32_t(PRenderState::CullMode)], CULL_NONE);
      EXPECT_EQ(draw->state.stageStates[0][uint32_t(PTextureStageState::ColorOp)], TOP_SELECTARG1);
    }
    const auto s = Vertices(splash);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_FLOAT_EQ(s[0].x, 1023.5f);
    EXPECT_FLOAT_EQ(s[1].y, 767.5f);
    EXPECT_FLOAT_EQ(s[1].tv, 0.75f);
    EXPECT_FLOAT_EQ(s[2].x, -0.5f);
    const auto b = Vertices(bar);
    ASSERT_EQ(b.size(), 4u);
    // The bar's right edge is percent / 100 of the 1024-pixel width. For example, 50 per cent
    // gives 512. The bar spans rows 758 to 768.
    EXPECT_FLOAT_EQ(b[0].x, percent * 10.24f);
    EXPECT_FLOAT_EQ(b[1].x, percent * 10.24f);
    EXPECT_FLOAT_EQ(b[0].y, 758.0f);
    EXPECT_FLOAT_EQ(b[1].y, 768.0f);
    EXPECT_FLOAT_EQ(b[2].x, 0.0f);
    EXPECT_EQ(b[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(Device()->CountCalls("Present"), 1u);
    // The record was cleared after Start, so no CreateTexture call means the images are reused
    // from Start.
    EXPECT_EQ(Device()->CountCalls("CreateTexture"), 0u) << "the images load once";
  }
  // The last screen drawn was 100 per cent, so the bar reaches the full 1024.
  EXPECT_FLOAT_EQ(Vertices(Device()->Draws()[1])[0].x, 1024.0f);
}

// Once let go, the images are made again by the next loading screen, which
// draws with the new ones; letting go without images is harmless.
TEST_F(RenderTest, LoadingScreenImagesLetGoLoadAgainForTheNextScreen) {
  TempDir::WriteFile("data/textures/publisher.tga", SolidTga(64, 64, 0xFF808080));
  TempDir::WriteFile("data/textures/load.tga", SolidTga(64, 16, 0xFF808080));
  CPRender render;
  ASSERT_TRUE(render.Start());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    render.ReleaseLoadingScreen();
    EXPECT_EQ(render.GetSplashTexture(), nullptr);
    EXPECT_EQ(render.GetProgressTexture(), nullptr);
    // A second release with nothing loaded must do nothing.
    render.ReleaseLoadingScreen();
    Device()->ClearRecord();
    render.DrawLoadingScreen(50);
    // Two textures are made: the splash and the bar, loaded afresh from the files.
    EXPECT_EQ(Device()->CountCalls("CreateTexture"), 2u);
    ASSERT_NE(render.GetSplashTexture(), nullptr);
    ASSERT_NE(render.GetProgressTexture(), nullptr);
    ASSERT_EQ(Device()->Draws().size(), 2u);
    EXPECT_EQ(Device()->Draws()[0].state.textures[0], render.GetSplashTexture());
    EXPECT_EQ(Device()->Draws()[1].state.textures[0], render.GetProgressTexture());
  }
}

// A missing image draws untextured; a broken one is reported once and shows
// the texture fallback from then on.
TEST_F(RenderTest, LoadingScreenWithoutImagesDrawsUntexturedAndReportsOnlyBrokenOnes) {
  // publisher.tga is never written, so the splash file is missing, while the bar file exists but
  // is broken.
  TempDir::WriteFile("data/textures/load.tga", std::string("not an image"));
  CPRender render;
  ASSERT_TRUE(render.Start());
  EXPECT_EQ(render.GetSplashTexture(), nullptr);
  // The broken bar image still yields a texture (the fallback), whereas the missing splash yields
  // none.
  ASSERT_NE(render.GetProgressTexture(), nullptr);
  ASSERT_EQ(Device()->Draws().size(), 2u);
  EXPECT_EQ(Device()->Draws()[0].state.textures[0], nullptr);
  EXPECT_EQ(Device()->Draws()[1].state.textures[0], render.GetProgressTexture());
  EXPECT_TRUE(m_log.Contains("DXError if Render\\PRender")) << "the broken bar image";
  EXPECT_TRUE(m_log.Contains("load.tga"));
  EXPECT_FALSE(m_log.Contains("publisher.tga")) << "a missing file is not reported";
  m_log.Clear();
  // A second screen reuses the fallback and must not report the broken file again.
  render.DrawLoadingScreen(50);
  EXPECT_FALSE(m_log.Contains("DXError")) << m_log.Text();
}

TEST_F(RenderTest, BlurGridIsBuiltWhenBlurIsOn) {
  g_Settings.screenWidth = 800;
  g_Settings.screenHeight = 600;
  {
    CPRender render;
    ASSERT_TRUE(render.Start());
    const auto& grid = render.GetBlurGrid();
    // At 800x600 the grid is 5 by 5. Index 6 is row 1, column 1, one step of 200 by 150 in from
    // the corner.
    ASSERT_EQ(grid.size(), 25u);
    EXPECT_EQ(grid[0].position, PVector2(-0.5f, -0.5f));
    EXPECT_EQ(grid[6].position, PVector2(200, 150));
    EXPECT_EQ(grid[24].position, PVector2(799.5f, 599.5f));
    // Index 12 is the middle point. Index 14 is the right end of the middle row, so its direction
    // points along +x.
    EXPECT_EQ(grid[12].direction, PVector2(0, 0)) << "the centre has no direction";
    EXPECT_NEAR(grid[14].direction.x, 1.0f, 1e-6f);
    EXPECT_EQ(render.GetBlurAmount(), 0.0f);
  }
  // Blur is on in the default settings; turning it off builds no grid at all.
  g_Settings.blur = 0;
  CPRender render;
  ASSERT_TRUE(render.Start());
  EXPECT_TRUE(render.GetBlurGrid().empty());
}

// Twenty rounds magnify any per-start leak. The materials include a missing texture, a missing
// effect and the "video" name, which are the paths most likely to skip a release.
TEST_F(RenderTest, ManagersAndRendererLeaveNoObjectBehind) {
  TempDir::WriteFile("data/effects/simple.fx", "parameter texture tex0\ntechnique t\n  pass p\n");
  TempDir::WriteFile("data/effects/shad2.fx", "technique t\n  pass p\n");
  TempDir::WriteFile("data/textures/wall.tga", SolidTga(4, 4, 0xFF808080));
  const size_t before = GetLiveObjectCount();
  for (int i = 0; i < 20; ++i) {
    CPMaterialManager materials;
    CPRender render;
    ASSERT_TRUE(render.Start());
    materials.GetMaterial(20, "simple.fx", {"wall.tga"});
    materials.GetMaterial(21, "simple.fx", {"wall.tga", "missing.tga"});
    materials.GetMaterial(22, "missing.fx", {"video"});
    render.RenderFrame();
    render.Stop();
    // Started and stopped again within one life.
    ASSERT_TRUE(render.Start());
    render.Stop();
  }
  EXPECT_EQ(GetLiveObjectCount(), before);
}

// The tour's counts of the loading screen, the device reset and the window
// size: each counted only where the thing happened.
class RenderCountsTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    CPEventCounts::Start("counts.txt");
  }
  void TearDown() override {
    CPEventCounts::Finish();
    RenderTest::TearDown();
  }
  static int64_t Count(const std::string& event) { return CPEventCounts::Snapshot()[event]; }
};

TEST_F(RenderCountsTest, LoadingBarCountsADrawLongerThanThePreviousOne) {
  struct Case {
    bool barImage;
    std::vector<int> percents;  // after the start's 0
    int64_t counted;
  };
  // Each draw counts when it is longer than the draw just before it, starting from the start's 0.
  // So {10, 20, 100} gives 3, and {50, 50, 20, 30} gives 2: 50 is longer than 0, and 30 is longer
  // than 20. Without a bar image nothing counts.
  const Case cases[] = {{true, {10, 20, 100}, 3},
                        {true, {0, 0}, 0},
                        {true, {50, 50, 20, 30}, 2},
                        {false, {10, 20, 100}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.barImage << " " << c.percents.size());
    if (c.barImage) {
      TempDir::WriteFile("data/textures/load.tga", SolidTga(64, 16, 0xFF808080));
    } else {
      std::filesystem::remove("data/textures/load.tga");
    }
    // Restarting the counts gives each case a fresh tally.
    CPEventCounts::Finish();
    CPEventCounts::Start("counts.txt");
    CPRender render;
    ASSERT_TRUE(render.Start());
    for (int percent : c.percents) {
      render.DrawLoadingScreen(percent);
    }
    EXPECT_EQ(Count("loading.bar"), c.counted);
  }
}

TEST_F(RenderCountsTest, ResetCountsOnlyADeviceThatWasRebuilt) {
  {
    CPRender render;
    // A reset with no device, or one whose Reset call fails, rebuilds nothing, so neither counts.
    render.ResetDevice();  // no device yet
  }
  CPRender render;
  ASSERT_TRUE(render.Start());
  EXPECT_EQ(Count("device.reset"), 0);
  Device()->SetResetResult(kGfxDeviceLost);
  render.ResetDevice();
  EXPECT_EQ(Count("device.reset"), 0);
  Device()->SetResetResult(kGfxOk);
  render.ResetDevice();
  EXPECT_EQ(Count("device.reset"), 1);
}

TEST_F(RenderCountsTest, ResizeCountsAPictureShownInAWindowOfANewSize) {
  g_Settings.screenWidth = 640;
  g_Settings.screenHeight = 480;
  CPRender render;
  ASSERT_TRUE(render.Start());
  render.RenderFrame();
  // A new size counts once, at the first picture shown in it, whether a frame
  // or a loading screen shows it.
  Device()->SetWindowSize({800, 600});
  EXPECT_EQ(Count("window.resize"), 0) << "not before a picture went into it";
  render.RenderFrame();
  render.RenderFrame();
  EXPECT_EQ(Count("window.resize"), 1);
  Device()->SetWindowSize({640, 480});
  render.DrawLoadingScreen(50);
  EXPECT_EQ(Count("window.resize"), 2);
  // A frame that is skipped shows nothing.
  Device()->SetWindowSize({1024, 768});
  // With the device lost, the frame is skipped before anything is presented, so the new size is
  // not counted.
  Device()->SetCooperativeLevel(kGfxDeviceLost);
  render.RenderFrame();
  EXPECT_EQ(Count("window.resize"), 2);
}
