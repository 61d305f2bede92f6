// The sky's frame: keyframe values and their rates, the environment it sets
// (fog, ambient, sun), the dome's colours and the weather switch.
#include "SkyFixture.h"
#include "engine/PGlobalTimer.h"
#include "support/FakeClock.h"

namespace {

using SkyUpdateTest = SkyTest;

// A sky of two bands and no layers whose keyframes have the given durations
// and fog reds 0, 100, 200, ... (green and blue 0).
void WriteKeyframeSky(const std::vector<float>& durations, int start = 0) {
  std::string text = "speed 4\nstart " + std::to_string(start) +
                     "\nradius 100\nvscale 1\nslices 16\ncentre 0 0 0\ndometex none\ndomefx none\n"
                     "bands 2\nkeyframes " +
                     std::to_string(durations.size()) +
                     "\nlayers 0\nfx0 none\nfx1 none\nclouds 1\nweather w.txt\n";
  for (size_t k = 0; k < durations.size(); ++k) {
    const std::string red = std::to_string(100 * k);
    text += "duration " + std::to_string(durations[k]) +
            "\nalpha 255\nangle 0\ngrey 3\nband 10 20 30\nband " + red +
            " 0 0\nsun 255 255 255\nambient " + red + " 0 0\ncsun 0 0 0\ncamb 0 0 0\nfog " + red +
            " 0 0\nfs 0\nfe 0\nfx 0\ndouble 0\n";
  }
  text += "cloud empty.txt\n";
  TempDir::WriteFile("data/Clouds/k.txt", text);
  TempDir::WriteFile("data/Clouds/w.txt",
                     "count 1\nt 10\nbase 60\nspread 0\nlayer empty.txt\n"
                     "a 0\nb 0\nc 0\nd 0\ne 0\nf 0\ng 0\nh 0\novercast 0\np 1\ni 0\n");
}

struct KeyframeCase {
  const char* what;
  std::vector<float> durations;
  int start;
  std::vector<float> steps;  // keyframe steps, one frame each
  int index;                 // keyframe index afterwards
  float fogRed;              // current fog red afterwards
};

class KeyframeTest : public SkyTest, public ::testing::WithParamInterface<KeyframeCase> {};

TEST_P(KeyframeTest, ValuesFollowTheRates) {
  const KeyframeCase& c = GetParam();
  WriteKeyframeSky(c.durations, c.start);
  auto sky = LoadSky("k.txt");
  for (float step : c.steps) {
    sky->Advance(0, step);
  }
  EXPECT_EQ(sky->GetKeyframeIndex(), c.index);
  const PVector3 fog = sky->GetCurrent().fogColour;
  EXPECT_TRUE(std::isfinite(fog.x) && std::isfinite(sky->GetRates().fogColour.x));
  EXPECT_NEAR(fog.x, c.fogRed, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyframeTest,
                         ::testing::Values(
                             // Fog red 0 -> 100 over 10 s.
                             KeyframeCase{"halfway", {10, 10}, 0, {2.5f, 2.5f}, 0, 50},
                             KeyframeCase{"into the next", {10, 10}, 0, {6, 6}, 1, 100},
                             // The last keyframe runs towards the first; past it the clock wraps.
                             KeyframeCase{"last runs to first", {10, 10}, 1, {5}, 1, 50},
                             KeyframeCase{"wraps", {10, 10}, 1, {6, 6}, 0, 0},
                             KeyframeCase{"far past the end", {10, 10, 10}, 2, {1000, 1}, 0, 10},
                             // A span of no length moves nothing and divides by nothing.
                             KeyframeCase{"zero span", {0, 10}, 0, {1, 1}, 1, 90},
                             KeyframeCase{"zero span held", {0, 10}, 0, {0, 0, 0}, 0, 0},
                             KeyframeCase{"single keyframe", {10}, 0, {4, 4, 4}, 0, 0},
                             KeyframeCase{"single keyframe wraps", {10}, 0, {11, 11}, 0, 0},
                             // A negative duration is left after one frame.
                             KeyframeCase{"negative", {-1, 10, 10}, 0, {0}, 1, 100}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(SkyUpdateTest, TheGameHoldsTheStartKeyframe) {
  auto sky = LoadSky("skyscape0.txt");
  for (int frame = 0; frame < 200; ++frame) {
    sky->Update(0.5f);
  }
  EXPECT_EQ(sky->GetKeyframeIndex(), 1);
  EXPECT_EQ(sky->GetTimeInKeyframe(), 0);
  // Noon's fog, ambient and sun, as the file has them.
  EXPECT_EQ(m_render->GetFogColor(), 0xFFAAC3E1u);
  EXPECT_EQ(Device()->GetRenderState(PRenderState::FogColor), 0xFFAAC3E1u);
  EXPECT_EQ(m_render->GetAmbientColor(), 0xFF6E737Du);
  EXPECT_NEAR(m_render->GetAmbient().x, 110 / 255.0f, 1e-6);
  EXPECT_EQ(g_SunLight.type, uint32_t(LIGHT_DIRECTIONAL));
  EXPECT_FLOAT_EQ(g_SunLight.diffuse.r, 255 / 256.0f);
  EXPECT_FLOAT_EQ(g_SunLight.diffuse.b, 235 / 256.0f);
  EXPECT_EQ(m_render->GetMainLight().diffuse, g_SunLight.diffuse) << "applied to the device";
  EXPECT_TRUE(Device()->IsLightEnabled(0));
  // The sun stands high at noon and the sky publishes it for the clouds.
  EXPECT_GT(g_SunPosition.z, 50000);
  EXPECT_NEAR(Vec3Dot(Vec3Normalize(g_SunLight.direction), Vec3Normalize(g_SunPosition)), -1, 1e-4);
  EXPECT_EQ(g_CloudWind, PVector3(5, 5, 0));
  EXPECT_EQ(g_SkySpeed, 4);
}

TEST_F(SkyUpdateTest, DomeColoursAndGlow) {
  auto sky = LoadSky("skyscape0.txt");
  g_SunPosition = PVector3(0, 0, 0);
  sky->Update(0);
  const auto& dome = sky->GetDrawnVertices();
  // No sun yet: each ring is one step past the one below, starting from the
  // horizon band; the last band takes one row more, so the zenith lies one
  // step beyond the zenith band. Alpha from the keyframe.
  const uint32_t horizon = dome[0].diffuse;
  EXPECT_EQ(horizon >> 24, 255u);
  EXPECT_EQ((horizon >> 16) & 0xFF, uint32_t(170 + (100 - 170) / 8.0f));
  EXPECT_EQ(dome.back().diffuse & 0xFFFFFFu, 0x2052C4u) << "(40, 90, 200) - (7.5, 7.5, 3.125)";
  // With the sun straight up, a vertex whose normal points away from it
  // (down, at the zenith) glows by 56; the horizon does not.
  g_SunPosition = PVector3(0, 0, 1000);
  sky->Update(0);
  const uint32_t zenith = sky->GetDrawnVertices().back().diffuse;
  EXPECT_EQ((zenith >> 16) & 0xFF, 32u + 56u);
  EXPECT_EQ(zenith & 0xFF, 252u);
  EXPECT_EQ(sky->GetDrawnVertices()[0].diffuse, horizon) << "normal across the sun: no glow";
}

TEST_F(SkyUpdateTest, TheDomeIsWrittenWhenItsColoursChange) {
  auto sky = LoadSky("skyscape0.txt");
  // The first frames place the sun; then the held keyframe stands still.
  for (int frame = 0; frame < 3; ++frame) {
    sky->Update(0);
  }
  const std::vector<CPVertex> standing = sky->GetDrawnVertices();
  const auto colours = [&] {
    std::vector<uint32_t> out;
    for (const CPVertex& v : sky->GetDrawnVertices()) {
      out.push_back(v.diffuse);
    }
    return out;
  };
  const std::vector<uint32_t> standingColours = colours();
  const size_t locks = LocksOf(sky->GetVertexBuffer());
  sky->Update(0);
  EXPECT_EQ(LocksOf(sky->GetVertexBuffer()), locks) << "the same colours are not written again";
  EXPECT_TRUE(BuffersHoldTheGeometry(*sky));

  // A sun elsewhere for one frame, then the sky's own sun again.
  g_SunPosition = PVector3(0, 0, -1000);
  sky->Update(0);
  EXPECT_NE(colours(), standingColours);
  EXPECT_TRUE(BuffersHoldTheGeometry(*sky));
  sky->Update(0);
  EXPECT_EQ(colours(), standingColours);
  EXPECT_TRUE(BuffersHoldTheGeometry(*sky));

  // Released buffers are made and written again.
  sky->OnLostDevice();
  sky->Update(0);
  EXPECT_TRUE(BuffersHoldTheGeometry(*sky));

  // The keyframe clock moves the bands.
  sky->Advance(0, 1000);
  EXPECT_NE(colours(), standingColours);
  EXPECT_TRUE(BuffersHoldTheGeometry(*sky));
  EXPECT_EQ(sky->GetDrawnVertices().size(), standing.size());
}

TEST_F(SkyUpdateTest, NoSkyLayerStillAppliesTheFramesLights) {
  WriteKeyframeSky({10});
  auto sky = LoadSky("k.txt");
  m_render->GetLights()[0].type = LIGHT_POINT;
  m_render->SetLightCount(1);
  sky->Update(0.1f);
  EXPECT_TRUE(Device()->IsLightEnabled(0));
  EXPECT_EQ(m_render->GetLightCount(), 0);
}

TEST_F(SkyUpdateTest, FrameUsesTheSkyInPlaceOfItsStandIns) {
  CPPerspectiveCamera camera;
  camera.SetEye(PVector3(0, -10, 2));
  camera.SetTarget(PVector3(0, 0, 2));
  camera.SetUp(PVector3(0, 0, 1));
  camera.Update();
  g_MainCamera = &camera;
  m_render->LoadSky(0);
  ASSERT_NE(m_render->GetSky(), nullptr);
  Device()->ClearRecord();
  m_render->RenderFrame();
  // Depth only, then the sky's own depth clear; no colour clear.
  EXPECT_LT(Device()->FindCall("Clear 3"), 0);
  EXPECT_GE(Device()->FindCall("Clear 2"), 0);
  EXPECT_EQ(m_render->GetFogColor(), 0xFFAAC3E1u);
  EXPECT_GE(Device()->Draws().size(), 5u) << "dome, two layers, clouds, dome again";
  EXPECT_EQ(Device()->Draws().front().state.view, g_SkyView);
  // Another level without a sky file: the stand-ins return.
  m_render->LoadSky(9);
  EXPECT_EQ(m_render->GetSky(), nullptr);
  Device()->ClearRecord();
  m_render->RenderFrame();
  EXPECT_GE(Device()->FindCall("Clear 3"), 0);
  g_MainCamera = nullptr;
}

// ---- Weather ----

class WeatherTest : public SkyTest {
 protected:
  // Runs frames of `seconds` each on the fake clock through the frame timer.
  void Run(Skyscape& sky, int frames, double seconds) {
    for (int i = 0; i < frames; ++i) {
      m_clock.AdvanceSeconds(seconds);
      m_timer.Update();
      sky.Update(g_FrameTime);
    }
  }
  FakeClock m_clock;
  CPGlobalTimer m_timer;
};

TEST_F(WeatherTest, SwitchesAfterItsDurationAndCrossFadesTheLayers) {
  auto sky = LoadSky("skyscape0.txt");
  m_timer.Start();
  CloudLayer* fair = sky->GetCloudLayer("layer_fair.txt");
  CloudLayer* overcast = sky->GetCloudLayer("layer_overcast.txt");
  const float duration = sky->GetWeatherDuration();
  EXPECT_GE(duration, 90 - 27);
  EXPECT_LE(duration, 90 + 27);
  // Seconds of weather are frame time x speed 4.
  Run(*sky, int((duration - 20) / 4 / 0.25f) + 2, 0.25);
  EXPECT_FALSE(sky->GetFadeIn()) << "within the transition time of its end";
  EXPECT_EQ(sky->GetWeatherIndex(), 0);
  Run(*sky, int(20 / 4 / 0.25f) + 2, 0.25);
  EXPECT_EQ(sky->GetWeatherIndex(), 1) << "the other state, never the one in force";
  EXPECT_TRUE(sky->GetFadeIn());
  ASSERT_EQ(sky->GetActiveCloudLayers().size(), 2u);
  EXPECT_EQ(sky->GetActiveCloudLayers()[0], fair);
  EXPECT_EQ(sky->GetActiveCloudLayers()[1], overcast);
  EXPECT_TRUE(fair->IsHiding());
  EXPECT_TRUE(overcast->IsShowing());
  // Fades of 12 to 16 s at a clouds' rate of 16 per second: a second or two.
  Run(*sky, 20, 0.25);
  ASSERT_EQ(sky->GetActiveCloudLayers().size(), 1u);
  EXPECT_EQ(sky->GetActiveCloudLayers()[0], overcast);
  EXPECT_FALSE(overcast->IsShowing());
}

TEST_F(WeatherTest, OneStateStaysWithoutHanging) {
  Write("weather0.txt", Replace(Lines("weather0.txt"), "states", "states 1"));
  auto sky = LoadSky("skyscape0.txt");
  m_timer.Start();
  Run(*sky, 200, 0.5);
  EXPECT_EQ(sky->GetWeatherIndex(), 0);
  EXPECT_EQ(sky->GetActiveCloudLayers().size(), 1u);
  EXPECT_LE(sky->GetWeatherClock(), sky->GetWeatherDuration());
}

TEST_F(WeatherTest, NoAcceptableStateKeepsTheOneInForce) {
  Write("weather0.txt", Replace(Lines("weather0.txt"), "probability", "probability -1", 1));
  auto sky = LoadSky("skyscape0.txt");
  m_timer.Start();
  Run(*sky, 200, 0.5);
  EXPECT_EQ(sky->GetWeatherIndex(), 0);
}

TEST_F(WeatherTest, SameLayerKeepsItDrawn) {
  Write("weather0.txt", Replace(Lines("weather0.txt"), "layer", "layer layer_fair.txt", 1));
  auto sky = LoadSky("skyscape0.txt");
  m_timer.Start();
  Run(*sky, 200, 0.5);
  EXPECT_EQ(sky->GetWeatherIndex(), 1);
  ASSERT_EQ(sky->GetActiveCloudLayers().size(), 1u);
  EXPECT_EQ(sky->GetActiveCloudLayers()[0], sky->GetCloudLayer("layer_fair.txt"));
  EXPECT_FALSE(sky->GetActiveCloudLayers()[0]->IsHiding());
}

TEST_F(WeatherTest, SpreadZeroIsAFixedDuration) {
  Write("weather0.txt", Replace(Lines("weather0.txt"), "spread", "spread 0"));
  auto sky = LoadSky("skyscape0.txt");
  EXPECT_FLOAT_EQ(sky->GetWeatherDuration(), 90);
}

}  // namespace
