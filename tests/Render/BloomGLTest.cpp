// The post effects on the real OpenGL device with the demo's effect files: a
// bright square on a dark background spreads light into its neighbours with
// bloom on and not with it off, and motion blur lays the previous frame over
// the current one by the speed. The pictures are written beside the test
// program ("bloom_off.tga", "bloom_on.tga", "motion_blur.tga").
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Render/PBloom.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "platform/gfx/ImageWriter.h"
#include "support/BuildPaths.h"
#include "support/GLSceneTest.h"
#include "world/PGameObject.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::string ReadDemoEffect(const std::string& name) {
  std::ifstream file(std::string(SourceDataDir()) + "/Effects/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<uint8_t> WhiteTga() {
  PImageLevel level;
  level.width = 4;
  level.height = 4;
  level.pixels.assign(64, 0xFF);
  return EncodeTga(level, true, false);
}

class BloomGLTest : public GLSceneTest {
 protected:
  BloomGLTest() : GLSceneTest(kWidth, kHeight) {}

  void SetUp() override {
    ResetSettings();
    TempDir::WriteFile("data/textures/white.tga", WhiteTga());
    for (const char* name :
         {"bloom.fx", "bloom2.fx", "motion_blur.fx", "post_composite.fx", "post_trail_glow.fx"}) {
      TempDir::WriteFile(std::string("data/effects/") + name, Effect(name));
    }
    TempDir::WriteFile("data/effects/flat.fx",
                       "parameter texture tex0\ntechnique t\n  pass p\n    lighting false\n"
                       "    fogenable false\n");
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    m_render->SetDefaultStates();
    // Layer 19's camera: from (0, -10, 0) towards the origin, z up.
    AimMainCamera(m_camera, PVector3(0, -10, 0), PVector3(0, 0, 0), 1.2217305f, 1000);
    m_render->SetLayerCamera(19, &m_camera);
  }

  void TearDown() override {
    CPBloom::SetCarForwardQuery(nullptr);
    GLSceneTest::TearDown();
  }

  void ReleaseScene() override { m_objects.clear(); }

  virtual std::string Effect(const std::string& name) const { return ReadDemoEffect(name); }

  // An unlit white square facing the camera.
  void Square(float half) {
    auto object = std::make_unique<CPGameObject>("square");
    auto* mesh = new CPRenderObject(object.get());
    const float corners[4][2] = {{half, half}, {-half, half}, {-half, -half}, {half, -half}};
    for (const auto& c : corners) {
      CPVertex v;
      v.x = c[0];
      v.z = c[1];
      v.ny = -1;
      v.diffuse = 0xFFFFFFFF;
      mesh->GetLocalVertices().push_back(v);
    }
    mesh->GetIndices() = {0, 1, 2, 0, 2, 3};
    mesh->SetMaterial(m_materials->GetMaterial(20, "flat.fx", {"white.tga"}));
    object->SetRenderObject(RENDERKIND_OBJECT, mesh);
    object->UpdateTransform();
    m_objects.push_back(std::move(object));
  }

  // One frame on a background of the colour; its pixels.
  std::vector<uint32_t> Frame(uint32_t background) {
    m_render->SetFogColor(background);
    ++g_FrameCount;
    for (const auto& object : m_objects) {
      m_render->GetRenderBlock()->AddObjectTree(object.get());
    }
    m_render->RenderFrame();
    return ReadFrame();
  }

  // A square drawn on black at `from` for two frames, then at `to`: the
  // last frame's pixels.
  std::vector<uint32_t> JumpingSquare(const PVector3& from, const PVector3& to) {
    Square(1);
    CPGameObject& square = *m_objects.back();
    std::vector<uint32_t> pixels;
    for (const PVector3& at : {from, from, to}) {
      square.SetPosition(at);
      square.UpdateTransform();
      pixels = Frame(0xFF000000);
    }
    return pixels;
  }

  // The column of the square's right edge on the centre row.
  int RightEdge(const std::vector<uint32_t>& pixels) const {
    int edge = kWidth / 2;
    while (edge + 1 < kWidth && Red(At(pixels, edge + 1, kHeight / 2)) > 200) {
      ++edge;
    }
    return edge;
  }

  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

TEST_F(BloomGLTest, BrightSquareGlowsIntoItsNeighboursOnlyWithBloom) {
  constexpr uint32_t kDark = 0xFF101010;
  g_Settings.blur = 0;
  Square(1.5f);
  g_Settings.bloom = 0;
  const std::vector<uint32_t> off = Frame(kDark);
  SavePicture(off, "bloom_off.tga");
  g_Settings.bloom = 1;
  const std::vector<uint32_t> on = Frame(kDark);
  SavePicture(on, "bloom_on.tga");

  const int edge = RightEdge(off);
  ASSERT_GT(edge, kWidth / 2 + 20) << "the square is there";
  EXPECT_EQ(RightEdge(on), edge) << "the picture stays in place";
  const int y = kHeight / 2;
  for (int gap : {2, 4, 8}) {
    SCOPED_TRACE(gap);
    EXPECT_EQ(Red(At(off, edge + gap, y)), 0x10) << "no glow without bloom";
    EXPECT_GT(Red(At(on, edge + gap, y)), 0x10 + 20) << "light spread beside the square";
  }
  EXPECT_GT(Red(At(on, edge + 2, y)), Red(At(on, edge + 8, y))) << "fading with the distance";
  EXPECT_EQ(Red(At(on, 5, 5)), 0x10) << "the dark background far away stays as it was";
  EXPECT_EQ(Red(At(on, kWidth / 2, y)), 0xFF);
}

// While the car moves, the trail and the glow reach the picture by one of
// three ways, each the fallback of the one before: the second bloom step adds
// the trail, "post_trail_glow.fx" puts them together, or each is laid over
// by itself. The picture is the same every way.
struct TrailWay {
  const char* file;       // the demo effect left without the technique
  const char* technique;  // nullptr: the demo's files as they are
};

class BloomWaysGLTest : public BloomGLTest, public testing::WithParamInterface<TrailWay> {
 protected:
  std::string Effect(const std::string& name) const override {
    std::string text = ReadDemoEffect(name);
    if (GetParam().technique && name == GetParam().file) {
      const size_t at = text.find(std::string("\ntechnique ") + GetParam().technique);
      EXPECT_NE(at, std::string::npos) << name;
      text.erase(std::min(at, text.size()));
    }
    return text;
  }
};

INSTANTIATE_TEST_SUITE_P(Ways, BloomWaysGLTest,
                         testing::Values(TrailWay{"", nullptr},
                                         TrailWay{"bloom2.fx", "columns_trail"},
                                         TrailWay{"motion_blur.fx", "trail_mix"}),
                         [](const testing::TestParamInfo<TrailWay>& info) {
                           return std::string(info.param.technique ? "Without_" : "Demo") +
                                  (info.param.technique ? info.param.technique : "");
                         });

TEST_P(BloomWaysGLTest, WhileTheCarMovesTheGlowAndTheTrailAreBothLaidOver) {
  // A bright square that stays where it was: its trail lies on itself, so
  // the picture is the standing one, glow included.
  constexpr uint32_t kDark = 0xFF101010;
  g_Settings.bloom = 1;
  g_Settings.blur = 1;
  Square(1.5f);
  const std::vector<uint32_t> standing = Frame(kDark);
  CPBloom::SetCarForwardQuery([](PVector4* forward) {
    *forward = PVector4(12.5f, 0, 0, 0);
    return true;
  });
  Frame(kDark);
  const std::vector<uint32_t> moving = Frame(kDark);
  SavePicture(moving, "bloom_moving.tga");
  const int edge = RightEdge(standing);
  const int y = kHeight / 2;
  EXPECT_EQ(RightEdge(moving), edge);
  EXPECT_EQ(Red(At(moving, kWidth / 2, y)), 0xFF);
  EXPECT_NEAR(Red(At(moving, 5, 5)), 0x10, 1) << "the background as it was";
  for (int gap : {2, 4, 8}) {
    SCOPED_TRACE(gap);
    EXPECT_GT(Red(At(moving, edge + gap, y)), 0x10 + 20) << "the glow";
    EXPECT_NEAR(Red(At(moving, edge + gap, y)), Red(At(standing, edge + gap, y)), 12);
  }
}

TEST_P(BloomWaysGLTest, MotionBlurMixesThePreviousFrameByTheSpeed) {
  g_Settings.bloom = 1;
  g_Settings.blur = 1;
  static float speed = 0;
  CPBloom::SetCarForwardQuery([](PVector4* forward) {
    *forward = PVector4(speed, 0, 0, 0);
    return true;
  });
  struct Case {
    float speed;   // ratio 0.04 x speed
    int expected;  // red of a black frame after a white one: 255 x 0.45 x ratio
  };
  for (const Case& c : {Case{0, 0}, Case{12.5f, 57}, Case{25, 115}, Case{100, 115}}) {
    SCOPED_TRACE(c.speed);
    speed = c.speed;
    // Two white frames: the second mixes white with white.
    Frame(0xFFFFFFFF);
    const std::vector<uint32_t> white = Frame(0xFFFFFFFF);
    EXPECT_EQ(Red(At(white, kWidth / 2, kHeight / 2)), 0xFF);
    const std::vector<uint32_t> black = Frame(0xFF000000);
    EXPECT_NEAR(Red(At(black, kWidth / 2, kHeight / 2)), c.expected, 3);
    EXPECT_NEAR(Red(At(black, 3, 3)), c.expected, 3);
  }

  // A square that jumped leaves a trail where it was.
  speed = 25;
  const std::vector<uint32_t> moved = JumpingSquare(PVector3(2, 0, 0), PVector3(-2, 0, 0));
  SavePicture(moved, "motion_blur.tga");
  EXPECT_NEAR(Red(At(moved, PVector3(2, 0, 0))), 115, 4) << "the trail";
  EXPECT_NEAR(Red(At(moved, PVector3(-2, 0, 0))), 140, 4) << "the square, 0.55 of it";
}

TEST_F(BloomGLTest, MotionBlurFadesByTheSecondNotByTheFrame) {
  // At full speed (ratio 1) a black frame after white ones keeps 0.45 of the
  // white per 1/60 s: 0.45 ^ (60 x frame time). At low frame rates the
  // previous picture, which shows the car far from where it is now, once
  // came through at 0.45 whatever the frame time: a second, offset copy.
  g_Settings.bloom = 1;
  g_Settings.blur = 1;
  CPBloom::SetCarForwardQuery([](PVector4* forward) {
    *forward = PVector4(25, 0, 0, 0);
    return true;
  });
  struct Case {
    float frameTime;
    int expected;  // red of a black frame after a white one
  };
  const Case cases[] = {{0, 115},  {1.0f / 60, 115}, {1.0f / 30, 52}, {1.0f / 20, 23},
                        {0.1f, 2}, {0.2f, 0},        {0.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameTime);
    g_FrameTime = c.frameTime;
    Frame(0xFFFFFFFF);
    Frame(0xFFFFFFFF);
    const std::vector<uint32_t> black = Frame(0xFF000000);
    EXPECT_NEAR(Red(At(black, kWidth / 2, kHeight / 2)), c.expected, 3);
  }

  // A square that jumped at 5 frames a second leaves nothing where it was
  // (at 60 a second its trail is there: the test above).
  g_FrameTime = 0.2f;
  const std::vector<uint32_t> moved = JumpingSquare(PVector3(2, 0, 0), PVector3(-2, 0, 0));
  EXPECT_LE(Red(At(moved, PVector3(2, 0, 0))), 2) << "no copy where the square was";
  EXPECT_GE(Red(At(moved, PVector3(-2, 0, 0))), 250) << "the square, whole";
}

}  // namespace
