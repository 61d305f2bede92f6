// Cloud shading, the fade machine, sorting far to near, drifting and wrapping.
#include "SkyFixture.h"

namespace {

class CloudTest : public SkyTest {
 protected:
  void SetUp() override {
    SkyTest::SetUp();
    g_SkySpeed = 1;
    g_CloudWind = PVector3(1, 0, 0);
    g_CloudAmbientColour = PVector3(200, 100, 50);
    g_CloudSunColour = PVector3(0, 0, 0);
    // The sky's eye looks along +y.
    g_SkyView = MatrixLookAtLH(PVector3(0, 0, 0), PVector3(0, 1, 0), PVector3(0, 0, 1));
    MatrixInverse(g_SkyView, &g_SkyViewInverse);
  }

  // A cloud of one particle at its centre, with the given half size.
  static std::unique_ptr<CloudDesc> OneParticle(float half = 1) {
    TempDir::WriteFile("data/Clouds/one.txt",
                       "cores 1\ncore 0 0 -1\nparticles 1\npos 0 0 0\ncell 0 0\nangle 0\n"
                       "core 0\nsize " +
                           std::to_string(half) + " " + std::to_string(half) +
                           "\nouter 1\ninner 1\nbright 128\nt 128\nu 128\nm 128\nl 128\nb 128\n");
    auto cloud = std::make_unique<CloudDesc>();
    EXPECT_TRUE(cloud->Load("one.txt", 1, 0));
    return cloud;
  }
};

TEST_F(CloudTest, ShadingByDefaultLevelsAndFade) {
  auto cloud = OneParticle();
  cloud->SetCentre(PVector3(0, 50, 0));
  // Facing away from the sun: the ambient colour x (128 / 255)^2.
  g_SunPosition = PVector3(0, -1000, 0);
  g_CloudSunColour = PVector3(255, 255, 255);
  const uint32_t c = cloud->ShadeVertex(PVector3(0, 50, 0), PVector3(0, 1, 0));
  const float g = (128.0f / 255) * (128.0f / 255);
  EXPECT_EQ(c >> 24, 255u);
  EXPECT_EQ((c >> 16) & 0xFF, uint32_t(200 * g));
  EXPECT_EQ((c >> 8) & 0xFF, uint32_t(100 * g));
  EXPECT_EQ(c & 0xFF, uint32_t(50 * g));
  // Facing the sun adds its colour, limited to 255.
  EXPECT_EQ(cloud->ShadeVertex(PVector3(0, 50, 0), PVector3(0, -1, 0)) & 0xFFFFFF, 0xFFFFFFu);
  // Not fading: alpha 255 whatever the fade values; fading: edge - core x f.
  cloud->SetFade(200, 10);
  EXPECT_EQ(cloud->ShadeVertex(PVector3(0, 50, 0), PVector3(0, 1, 0)) >> 24, 255u);
  cloud->StartFadeOut(false);
  EXPECT_EQ(cloud->ShadeVertex(PVector3(0, 50, 0), PVector3(0, 1, 0)) >> 24, 0u) << "the core";
  EXPECT_EQ(cloud->ShadeVertex(PVector3(5, 50, 0), PVector3(0, 1, 0)) >> 24, 10u) << "the rim";
}

TEST_F(CloudTest, LevelsThatDoNotReadAreRefusedAndTheLargestGiveDefinedColours) {
  const std::string start =
      "cores 1\ncore 0 0 -1\nparticles 1\npos 0 0 0\ncell 0 0\nangle 0\n"
      "core 0\nsize 1 1\nouter 1\ninner 1\n";
  // Levels of "inf" made the light profile not a number.
  TempDir::WriteFile("data/Clouds/inf.txt",
                     start + "bright 0\nt inf\nu inf\nm inf\nl inf\nb inf\n");
  CloudDesc refused;
  EXPECT_FALSE(refused.Load("inf.txt", 1, 0));
  EXPECT_TRUE(refused.GetParticles().empty());
  EXPECT_TRUE(m_log.Contains("\"inf.txt\" is malformed: line 12: \"inf\" is not a number"))
      << m_log.Text();
  // The largest levels the reader takes keep every colour defined: black
  // without brightness, white with the most.
  g_SunPosition = PVector3(0, -1000, 0);
  for (const auto& [bright, colour] :
       {std::pair<const char*, uint32_t>{"0", 0xFF000000u}, {"1e9", 0xFFFFFFFFu}}) {
    TempDir::WriteFile("data/Clouds/big.txt",
                       start + "bright " + bright + "\nt 1e9\nu 1e9\nm 1e9\nl 1e9\nb 1e9\n");
    CloudDesc cloud;
    ASSERT_TRUE(cloud.Load("big.txt", 1, 0));
    EXPECT_EQ(cloud.ShadeVertex(PVector3(0, 0, 0), PVector3(0, 1, 0)), colour) << bright;
  }
}

TEST_F(CloudTest, FadesOutFromTheCoreAndInFromTheRim) {
  auto cloud = OneParticle();
  VolumeCloud volume;
  cloud->StartFadeOut(true);
  // Fade times of 1 s: 255 per second at speed 1.
  cloud->Update(0.5f, volume);
  EXPECT_NEAR(cloud->GetCoreFade(), 127.5f, 1e-3);
  EXPECT_EQ(cloud->GetEdgeAlpha(), 255);
  cloud->Update(0.6f, volume);
  EXPECT_EQ(cloud->GetCoreFade(), 255) << "kept in range";
  cloud->Update(2, volume);
  EXPECT_EQ(cloud->GetEdgeAlpha(), 0);
  EXPECT_FALSE(cloud->IsFading());
  EXPECT_TRUE(cloud->IsFadingOut()) << "faded out";
  cloud->StartFadeIn(true);
  for (int i = 0; i < 4; ++i) {
    cloud->Update(0.6f, volume);
  }
  EXPECT_FALSE(cloud->IsFading());
  EXPECT_EQ(cloud->GetEdgeAlpha(), 255);
  EXPECT_EQ(cloud->GetCoreFade(), 0);
}

TEST_F(CloudTest, QuadsSortFarToNearAndSkipTheEye) {
  VolumeCloud volume;
  std::array<CPVertex, 4> quad{};
  const float depths[] = {5, 50, 5, 20};
  for (int i = 0; i < 4; ++i) {
    quad[0].tu1 = float(i);  // marks the quad
    volume.AddQuad(depths[i], quad);
  }
  volume.Fill();
  const auto& v = volume.GetSortedVertices();
  ASSERT_EQ(v.size(), 16u);
  // 50, 20, then the two of depth 5, the later one first.
  EXPECT_EQ(v[0].tu1, 1);
  EXPECT_EQ(v[4].tu1, 3);
  EXPECT_EQ(v[8].tu1, 2);
  EXPECT_EQ(v[12].tu1, 0);

  // Particles at or behind the eye add nothing.
  volume.Clear();
  auto cloud = OneParticle();
  for (float y : {-10.0f, 0.5f, 1.0f, 30.0f}) {
    cloud->SetCentre(PVector3(0, y, 0));
    cloud->Shade(volume);
  }
  EXPECT_EQ(volume.GetQuadCount(), 2u);
}

TEST_F(CloudTest, DrawsAtMostTheNearestQuadsThatFit) {
  Device()->BeginScene();
  VolumeCloud volume;
  std::array<CPVertex, 4> quad{};
  const size_t count = VolumeCloud::kMaxQuads + 10;
  for (size_t i = 0; i < count; ++i) {
    quad[0].tu1 = float(i);
    volume.AddQuad(float(i + 1), quad);
  }
  volume.Draw(0);
  ASSERT_EQ(volume.GetDrawnVertices().size(), VolumeCloud::kMaxQuads * 4);
  EXPECT_EQ(volume.GetDrawnVertices()[0].tu1, float(VolumeCloud::kMaxQuads - 1));
  EXPECT_EQ(volume.GetIndices().size(), VolumeCloud::kMaxQuads * 6);
  const auto& draw = Device()->Draws().back();
  EXPECT_EQ(draw.primCount, VolumeCloud::kMaxQuads * 2);
}

TEST_F(CloudTest, TheBuffersHoldEachFramesQuads) {
  Device()->BeginScene();
  VolumeCloud volume;
  struct Frame {
    size_t quads;
    bool loseDevice;      // the buffers are released before the frame
    bool failIndexLock;   // the frame's index upload fails
    bool indicesWritten;  // the frame writes the index buffer
  };
  const Frame frames[] = {{3, false, false, true},  {5, false, false, true},
                          {5, false, false, false}, {2, false, false, true},
                          {2, true, false, true},   {4, false, true, true},
                          {4, false, false, true},  {4, false, false, false},
                          {0, false, false, false}, {1, false, false, true}};
  std::array<CPVertex, 4> quad{};
  for (size_t f = 0; f < std::size(frames); ++f) {
    const Frame& frame = frames[f];
    SCOPED_TRACE(f);
    if (frame.loseDevice) {
      volume.OnLostDevice();
    }
    volume.Clear();
    for (size_t i = 0; i < frame.quads; ++i) {
      quad[0].tu1 = float(100 * f + i);  // marks the quad
      volume.AddQuad(float(i + 1), quad);
    }
    if (frame.failIndexLock) {
      Device()->FailBufferLocks(1, 1);
    }
    const size_t before = LocksOf(volume.GetIndexBuffer());
    volume.Draw(0);
    EXPECT_EQ(LocksOf(volume.GetIndexBuffer()) > before || frame.loseDevice, frame.indicesWritten);
    ASSERT_EQ(volume.GetIndices().size(), frame.quads * 6);
    for (size_t q = 0; q < frame.quads; ++q) {
      const uint16_t d = uint16_t(4 * q);
      const std::vector<uint16_t> expected = {d, uint16_t(d + 2), uint16_t(d + 1),
                                              d, uint16_t(d + 3), uint16_t(d + 2)};
      EXPECT_TRUE(
          std::equal(expected.begin(), expected.end(), volume.GetIndices().begin() + 6 * q));
    }
    if (!frame.failIndexLock) {
      EXPECT_TRUE(BuffersHoldTheGeometry(volume));
      if (frame.quads > 0) {
        EXPECT_EQ(volume.GetDrawnVertices()[0].tu1, float(100 * f + frame.quads - 1));
      }
    }
  }
}

struct WrapCase {
  const char* what;
  float x;      // the cloud's offset from the wrap centre
  float windX;  // the wind along x
  float step;   // one frame's weather step
  float after;  // offset after fading out and being moved
};

class WrapTest : public CloudTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, FadedOutCloudsMoveAcrossTheSquare) {
  const WrapCase& c = GetParam();
  CloudLayer layer;
  layer.SetWrap(PVector3(0, 0, 0), 100);
  layer.SetSpeed(1);
  auto cloud = OneParticle();
  cloud->SetBaseOffset(PVector3(c.x, 0, 300));
  CloudDesc* desc = cloud.get();
  layer.AddCloud(std::move(cloud), 0);
  g_CloudWind = PVector3(c.windX, 0, 0);
  VolumeCloud volume;
  layer.Update(c.step, volume);
  EXPECT_TRUE(desc->IsFadingOut());
  g_CloudWind = PVector3(c.windX > 0 ? 1e-9f : -1e-9f, 0, 0);
  // Faded out over its two fade times, then moved; the drift is negligible.
  for (int i = 0; i < 4 && desc->IsFadingOut(); ++i) {
    layer.Update(1, volume);
  }
  EXPECT_TRUE(desc->IsFadingIn());
  EXPECT_NEAR(desc->GetCentre().x, c.after, 1e-2);
  EXPECT_LE(std::abs(desc->GetCentre().x), 100);
}

INSTANTIATE_TEST_SUITE_P(Table, WrapTest,
                         ::testing::Values(WrapCase{"just out", 100.5f, 1, 0.5f, -99},
                                           WrapCase{"just out backwards", -100.5f, -1, 0.5f, 99},
                                           WrapCase{"far out in one frame", 0, 1, 350, -50},
                                           WrapCase{"huge wind", 0, 1e9f, 1, 0},
                                           WrapCase{"huge frame time", 0, 1, 1e12f, 0}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(CloudTest, WrapRules) {
  CloudLayer layer;
  layer.SetWrap(PVector3(0, 0, 0), 100);
  layer.SetSpeed(1);
  auto cloud = OneParticle();
  cloud->SetBaseOffset(PVector3(150, 0, 300));
  CloudDesc* desc = cloud.get();
  layer.AddCloud(std::move(cloud), 0);
  VolumeCloud volume;
  // Outside while the wind blows it back in: it fades out and in where it is.
  g_CloudWind = PVector3(-1e-9f, 0, 0);
  for (int i = 0; i < 4; ++i) {
    layer.Update(1, volume);
  }
  EXPECT_TRUE(desc->IsFadingIn());
  EXPECT_NEAR(desc->GetCentre().x, 150, 1e-3);
  // A frame time that is not a number moves nothing.
  layer.Update(std::nanf(""), volume);
  EXPECT_NEAR(desc->GetCentre().x, 150, 1e-3);

  // Without wrapping clouds drift on and never fade.
  CloudLayer open;
  auto drifting = OneParticle();
  CloudDesc* free = drifting.get();
  open.AddCloud(std::move(drifting), 0);
  open.SetSpeed(1);
  g_CloudWind = PVector3(100, 0, 0);
  for (int i = 0; i < 10; ++i) {
    open.Update(10, volume);
  }
  EXPECT_NEAR(free->GetCentre().x, 10000, 1e-2);
  EXPECT_FALSE(free->IsFading());
}

TEST_F(CloudTest, ShowAndHide) {
  CloudLayer layer;
  layer.SetSpeed(1);
  auto a = OneParticle();
  auto b = OneParticle();
  CloudDesc* first = a.get();
  layer.AddCloud(std::move(a), 0);
  layer.AddCloud(std::move(b), 0);
  VolumeCloud volume;
  // A hide without reset of clouds that have faded out ends their fades in
  // that update; the layer sees it at the next.
  for (CloudDesc* c : layer.GetCloudList()) {
    c->SetFade(255, 0);
  }
  layer.SetActive(false, false);
  layer.Update(0.01f, volume);
  EXPECT_FALSE(first->IsFading());
  EXPECT_FALSE(layer.IsFinished());
  layer.Update(0.01f, volume);
  EXPECT_TRUE(layer.IsFinished());
  EXPECT_FALSE(layer.IsHiding());
  EXPECT_FALSE(first->IsInTransition());
  // A show with reset starts every cloud invisible and ends when all are in.
  layer.SetFinished(false);
  layer.SetActive(true, true);
  EXPECT_EQ(first->GetEdgeAlpha(), 0);
  layer.Update(1.5f, volume);
  EXPECT_TRUE(layer.IsShowing());
  layer.Update(1.5f, volume);
  layer.Update(0, volume);
  EXPECT_FALSE(layer.IsShowing());
  EXPECT_FALSE(layer.IsFinished());
  // An empty layer's hide ends at its next update.
  CloudLayer empty;
  empty.SetActive(false, true);
  empty.Update(0, volume);
  EXPECT_TRUE(empty.IsFinished());
}

}  // namespace
