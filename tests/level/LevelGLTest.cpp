// The demo level "level1" loaded from the built game directory and drawn by
// the frame on the real OpenGL device from the chase camera: the sky above,
// the hills, the road ring and the props below. The frame is written to
// "level1_scene.tga" beside the test program; a view from above over the
// whole arena goes to "level1_map.tga".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/Skyscape.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderable.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "platform/physics/PhysicsKit.h"
#include "support/BuildPaths.h"
#include "support/FakeClock.h"
#include "support/GLSceneTest.h"
#include "ui/PLensFlare.h"
#include "vehicles/PPhysics.h"
#include "world/PLevelBranch.h"

#include <cstdlib>
#include "world/PObjectLoader.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

class LevelGLTest : public GLSceneTest {
 protected:
  LevelGLTest() : GLSceneTest(kWidth, kHeight) {}

  void SetUp() override {
    ResetSettings();
    g_Settings.distance = 400;
    std::filesystem::current_path(BuiltGameDir());
    ASSERT_NO_FATAL_FAILURE(StartRenderer());
    RegisterDynamicSky();
    m_physics.SetSimulatorFactory(
        [] { return CreatePhysicsSimulator(PPhysicsSizeInfo(), PVector3(0, 0, -9.8f)); });
    CPLevel::ResetObstaclePasses();
  }
  void TearDown() override {
    CPLevel::Destroy();
    GLSceneTest::TearDown();
  }

  void ReleaseScene() override {
    FlushDeferredDeletes();
    m_physics.Shutdown();
  }

  // The level loads skyscape1.txt, a dusk sky; the pictures are taken by
  // day under the noon sky of skyscape0.txt.
  CPLevel* LoadByDay() {
    CPLevel* level = CPLevel::Create();
    EXPECT_TRUE(level->Load("level1")) << m_log.Text();
    m_render->LoadSky(0);
    return level;
  }

  // `beforeDrawing` runs between the level's update and the drawing.
  std::vector<uint32_t> Frame(const std::function<void(CPLevel&)>& beforeDrawing = {}) {
    ++g_FrameCount;
    m_clock.AdvanceMilliseconds(33);
    GetLevel()->Update();
    if (beforeDrawing) {
      beforeDrawing(*GetLevel());
    }
    m_render->RenderFrame();
    return ReadFrame();
  }
  // Starts the loaded level with the car (a stand-in without physics) set on
  // the road at the start, and draws 60 frames: the last one.
  std::vector<uint32_t> StartAndDraw(CPLevel& level,
                                     const std::function<void(CPLevel&)>& beforeDrawing = {});
  std::vector<uint32_t> DrawChaseView();
  // The level loaded afresh (its clock at 0) with the car at the start,
  // after 60 frames; `beforeDrawing` runs in each frame between the level's
  // update and the drawing. The first level a process loads draws its clouds
  // differently from later ones: compare pictures from later loads only.
  std::vector<uint32_t> PictureAtStart(const std::function<void(CPLevel&)>& beforeDrawing = {});
  // Pixels whose colours differ by 24 or more in a channel.
  static size_t FarPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

  FakeClock m_clock;
  CPObjectLoader m_loader;
  CPPhysics m_physics;
};

}  // namespace

TEST_F(LevelGLTest, DemoLevelDrawsSkyGroundRoadAndProps) {
  // Drawn from the static block ("static" 1) and from the frame's block: the
  // same ground, road and props (the sky's weather is drawn at random).
  std::vector<uint32_t> pictures[2];
  for (int staticScene : {1, 0}) {
    SCOPED_TRACE(staticScene ? "static block" : "dynamic block");
    g_Settings.staticScene = staticScene;
    pictures[staticScene] = DrawChaseView();
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  ASSERT_FALSE(pictures[0].empty());
  size_t different = 0;
  const size_t below = size_t(kWidth) * (kHeight / 2);
  for (size_t i = below; i < pictures[0].size(); ++i) {
    const uint32_t a = pictures[0][i], b = pictures[1][i];
    const bool near = std::abs(Red(a) - Red(b)) < 24 && std::abs(Green(a) - Green(b)) < 24 &&
                      std::abs(Blue(a) - Blue(b)) < 24;
    different += near ? 0 : 1;
  }
  EXPECT_LT(different, (pictures[0].size() - below) / 50);
}

std::vector<uint32_t> LevelGLTest::DrawChaseView() {
  CPLevel* level = LoadByDay();
  EXPECT_EQ(level->GetStaticBlock() != nullptr, g_Settings.staticScene != 0);
  if (!level->IsLoaded()) {
    ADD_FAILURE() << "level1 did not load";
    return {};
  }
  EXPECT_GE(level->GetTree()->GetObjects().size(), 20u);
  // One arch: the race moves it on from checkpoint to checkpoint.
  EXPECT_EQ(level->GetCheckpoints().size(), 1u);
  EXPECT_EQ(level->GetBonuses().size(), 3u);
  EXPECT_FALSE(m_render->GetWires().empty());
  const std::vector<uint32_t> pixels = StartAndDraw(*level);
  if (pixels.empty()) {
    return {};
  }
  SavePicture(pixels, g_Settings.staticScene ? "level1_scene_static.tga" : "level1_scene.tga");

  // The sky at the top is bluish; the ground at the bottom is not.
  const uint32_t sky = At(pixels, kWidth / 2, 5);
  EXPECT_GT(Blue(sky), Red(sky)) << std::hex << sky;
  int greenish = 0;
  for (int x = 0; x < kWidth; x += 10) {
    const uint32_t ground = At(pixels, x, kHeight - 5);
    greenish += Green(ground) > Blue(ground) ? 1 : 0;
  }
  EXPECT_GT(greenish, kWidth / 20) << "the ground below the camera is green";
  return pixels;
}

TEST_F(LevelGLTest, EveryFramePaintsTheWholePicture) {
  // The first frame of the level, with the car still high over the start
  // where the level drops it, showed a black band under the sky, and the
  // frame after a restart old pictures there: where neither the sky's dome
  // nor the scenery lies, the frame left what the back buffer held. A
  // marker colour in the back buffer must be gone after each frame.
  const uint32_t marker = 0xFFFF00FF;
  for (const char* when : {"the first frame", "the frame after a restart"}) {
    SCOPED_TRACE(when);
    CPLevel* level = LoadByDay();
    ASSERT_TRUE(level->IsLoaded());
    level->Start();
    g_FrameTime = 1.0f / 30;
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(g_Device->Clear(CLEAR_TARGET, marker, 1.0f), kGfxOk);
      const std::vector<uint32_t> pixels = Frame();
      const auto left = std::count_if(pixels.begin(), pixels.end(), [&](uint32_t argb) {
        return (argb & 0xFFFFFFu) == (marker & 0xFFFFFFu);
      });
      EXPECT_EQ(left, 0);
    }
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
}

TEST_F(LevelGLTest, DemoLevelSeenFromAbove) {
  g_Settings.distance = 600;
  CPLevel* level = LoadByDay();
  ASSERT_TRUE(level->IsLoaded());
  level->Start();
  // The fixed camera (mode 2) hangs behind and above the car along its own
  // axes: a car tipped nose-down high above the arena gives a view over it.
  CPGameObject* player = level->GetPlayerObject();
  ASSERT_NE(player, nullptr);
  player->SetPosition(PVector3(0, 150, 110));
  player->SetOrientation(QuaternionRotationAxis(PVector3(1, 0, 0), 0.9f));
  player->UpdateTransform();
  level->SetCameraMode(2);
  g_FrameTime = 1.0f / 30;
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 60; ++i) {
    pixels = Frame();
  }
  SavePicture(pixels, "level1_map.tga");
  // Grass on the hills and the grey road ring.
  int grass = 0, road = 0;
  for (uint32_t argb : pixels) {
    const uint32_t rgb = argb & 0xFFFFFFu;
    grass += Green(rgb) > Red(rgb) + 20 && Green(rgb) > Blue(rgb) + 20 ? 1 : 0;
    road += std::abs(Red(rgb) - Green(rgb)) < 12 && std::abs(Green(rgb) - Blue(rgb)) < 12 &&
                    Red(rgb) > 70 && Red(rgb) < 200
                ? 1
                : 0;
  }
  EXPECT_GT(grass, kWidth * kHeight / 3);
  EXPECT_GT(road, kWidth * kHeight / 100);
}

TEST_F(LevelGLTest, TheFlareRingsLieOnTheLineThroughTheSunAndTheCentre) {
  // The demo level's dusk sun, faced by the chase camera: the car turned
  // toward the sun's bearing. The same view with the setting off has no
  // flare, so what the flare adds is the difference of the two pictures.
  CPLevel* level = CPLevel::Create();
  ASSERT_TRUE(level->Load("level1")) << m_log.Text();
  level->Start();
  CPGameObject* player = level->GetPlayerObject();
  ASSERT_TRUE(player);
  g_FrameTime = 1.0f / 30;
  for (int i = 0; i < 30 && g_SunPosition == PVector3(0, 0, 0); ++i) {
    Frame();
  }
  const PVector3 sun = g_SunPosition;
  ASSERT_GT(sun.z, 0) << "the demo level's sun stands above the horizon";
  const float bearing = std::atan2(sun.x, -sun.y);
  player->SetPosition(level->GetPlayerStart() + PVector3(0, 0, 0.5f));
  player->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), bearing));
  player->UpdateTransform();
  level->SetLensFlare(PVector3(0, 0, 0));
  CPLensFlare* flare = level->GetLensFlare();
  ASSERT_TRUE(flare);
  ASSERT_GE(flare->GetRecords().size(), 3u) << m_log.Text();
  std::vector<uint32_t> with;
  for (int i = 0; i < 90; ++i) {
    with = Frame();
  }
  ASSERT_TRUE(flare->IsShown()) << "the camera faces the sun";
  ASSERT_EQ(flare->GetAlpha(), 255);
  SavePicture(with, "level1_flare.tga");
  g_Settings.lensflare = 0;
  const std::vector<uint32_t> without = Frame();
  ASSERT_EQ(with.size(), without.size());

  // Brightening of a pixel by the flare (the flare adds light).
  auto added = [&](int x, int y) {
    const uint32_t a = At(with, x, y), b = At(without, x, y);
    return (Red(a) + Green(a) + Blue(a)) - (Red(b) + Green(b) + Blue(b));
  };
  // The flare starts where the sun is drawn, and its streak runs across it.
  const PVector3 projected = m_render->WorldToScreen(g_SunPosition);
  EXPECT_NEAR(float(flare->GetSunX()), projected.x, 1.0f);
  EXPECT_NEAR(float(flare->GetSunY()), projected.y, 1.0f);
  EXPECT_GT(added(flare->GetSunX() + 60, flare->GetSunY()), 60);
  EXPECT_GT(added(flare->GetSunX() - 60, flare->GetSunY()), 60);
  // Every ring sprite (a ring cut from the atlas's first cell) past the centre
  // is brighter on
  // its band than at its hollow middle, and its middle lies on the line from
  // the sun through the centre.
  const auto& sprites = flare->GetElements();
  int rings = 0;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const CPFlareRecord& record = flare->GetRecords()[i];
    // Rings past the centre, away from the sun's glow.
    if (record.c != 0 || record.d != 0 || record.halfWidth < 8 || record.k < 50) {
      continue;
    }
    SCOPED_TRACE(i);
    const float cx = sprites[i]->GetX() + float(record.halfWidth);
    const float cy = sprites[i]->GetY() + float(record.halfHeight);
    const float sx = float(kWidth / 2) - cx, sy = float(kHeight / 2) - cy;
    const float ux = float(kWidth / 2) - float(flare->GetSunX());
    const float uy = float(kHeight / 2) - float(flare->GetSunY());
    // The middle's distance from the line, in pixels.
    EXPECT_LT(std::fabs(sx * uy - sy * ux) / std::max(std::hypot(ux, uy), 1.0f), 2.0f);
    if (cx < record.halfWidth || cy < record.halfHeight || cx >= kWidth - record.halfWidth ||
        cy >= kHeight - record.halfHeight) {
      continue;
    }
    int band = 0;
    for (int step = 0; step < 8; ++step) {
      const float angle = float(step) * kPi / 4;
      const float r = 0.8f * float(record.halfWidth);
      band += added(int(cx + r * std::cos(angle)), int(cy + r * std::sin(angle))) > 24 ? 1 : 0;
    }
    EXPECT_GE(band, 6) << "the ring's band brightens the picture";
    EXPECT_LT(added(int(cx), int(cy)), 24) << "the ring is hollow";
    ++rings;
  }
  EXPECT_GE(rings, 1) << "a ring lies on the screen";
}

std::vector<uint32_t> LevelGLTest::PictureAtStart(
    const std::function<void(CPLevel&)>& beforeDrawing) {
  m_clock.SetMilliseconds(0);
  g_FrameCount = 0;
  CPLevel* level = LoadByDay();
  std::vector<uint32_t> pixels;
  if (level->IsLoaded()) {
    pixels = StartAndDraw(*level, beforeDrawing);
  } else {
    ADD_FAILURE() << "level1 did not load";
  }
  CPLevel::Destroy();
  FlushDeferredDeletes();
  return pixels;
}

std::vector<uint32_t> LevelGLTest::StartAndDraw(
    CPLevel& level, const std::function<void(CPLevel&)>& beforeDrawing) {
  level.Start();
  CPGameObject* player = level.GetPlayerObject();
  if (!player) {
    ADD_FAILURE() << "no player";
    return {};
  }
  player->SetPosition(level.GetPlayerStart() + PVector3(0, 0, 0.5f));
  player->UpdateTransform();
  g_FrameTime = 1.0f / 30;
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 60; ++i) {
    pixels = Frame(beforeDrawing);
  }
  return pixels;
}

size_t LevelGLTest::FarPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t far = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool near = std::abs(Red(a[i]) - Red(b[i])) < 24 &&
                      std::abs(Green(a[i]) - Green(b[i])) < 24 &&
                      std::abs(Blue(a[i]) - Blue(b[i])) < 24;
    far += near ? 0 : 1;
  }
  return far;
}

TEST_F(LevelGLTest, StaticBlockAndQuadtreeKeepThePicture) {
  // With "static" the lamp posts lost their glows and lights (parts that
  // are not static were dropped by the static block); with "quadlevels" the
  // hills and the road vanished (a leaf was culled by its centre, which
  // lies 570 m from the start). Last, the demo's settings: at its drawing
  // distance of 200 m, leaves cut at the distance itself took 586 pixels of
  // scenery at the sides of the view.
  struct Case {
    const char* name;
    int staticScene;
    int quadlevels;
    int distance;
  };
  const Case cases[] = {{"first level", 0, 0, 400}, {"plain", 0, 0, 400},
                        {"static", 1, 0, 400},      {"quadtree", 0, 4, 400},
                        {"both", 1, 4, 400},        {"static at 200 m", 1, 0, 200},
                        {"demo", 1, 5, 200}};
  std::vector<std::vector<uint32_t>> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Settings.staticScene = c.staticScene;
    g_Settings.quadlevels = c.quadlevels;
    g_Settings.distance = c.distance;
    pictures.push_back(PictureAtStart());
  }
  const auto differing = [&](size_t a, size_t b) {
    size_t count = 0;
    for (size_t i = 0; i < pictures[a].size(); ++i) {
      count += pictures[a][i] != pictures[b][i] ? 1 : 0;
    }
    return count;
  };
  const std::vector<uint32_t>& plain = pictures[1];
  ASSERT_EQ(plain.size(), size_t(kWidth) * kHeight);
  EXPECT_EQ(differing(1, 2), 0u) << "static";
  // The quadtree draws each static object at the level of detail the tree
  // chooses (it once drew the far trees whole).
  EXPECT_EQ(differing(1, 3), 0u) << "quadtree";
  EXPECT_EQ(differing(3, 4), 0u) << "static under the quadtree";
  EXPECT_EQ(differing(5, 6), 0u) << "the demo's quadtree";
}

TEST_F(LevelGLTest, TerrainChunksBehindTheCameraOrPastTheDistanceAreLeftOut) {
  // The hills are 16 x 2 chunks of 100 x 200 metres, "hills1_aa" at -x, -y
  // to "hills1_pb" at +x, +y; the drawing distance is 200 metres.
  g_Settings.distance = 200;
  CPLevel* level = LoadByDay();
  ASSERT_TRUE(level->IsLoaded());
  std::map<const CPRenderable*, std::string> chunks;
  for (const auto& object : level->GetTree()->GetObjects()) {
    if (object->GetName().rfind("hills1_", 0) == 0) {
      chunks[dynamic_cast<CPRenderable*>(object->GetRenderObject())] = object->GetName();
    }
  }
  ASSERT_EQ(chunks.size(), 32u);
  // Standing at x -570 over the road, looking along +x.
  AimMainCamera(m_camera, PVector3(-570, 0, 10), PVector3(-470, 0, 10), 90 * kPi / 180,
                float(g_Settings.distance));
  CPRenderBlock& block = *m_render->GetRenderBlock();
  level->GetTree()->Draw(m_camera, block);
  std::set<std::string> drawn;
  for (const CPIVBlock* batch : block.GetFrameBatches()) {
    for (const auto& renderable : batch->GetRenderables()) {
      if (auto found = chunks.find(renderable.Get()); found != chunks.end()) {
        drawn.insert(found->second);
      }
    }
  }
  block.EndFrame();
  EXPECT_EQ(drawn, (std::set<std::string>{"hills1_ca", "hills1_cb", "hills1_da", "hills1_db",
                                          "hills1_ea", "hills1_eb"}))
      << "the chunks under the camera, ahead and the one the distance ends in; none behind "
         "it (x below -600) or past x -370";
}

TEST_F(LevelGLTest, TerrainChunksKeepThePicture) {
  // The same view with the hills drawn whole, as one object, every frame.
  PictureAtStart();
  const std::vector<uint32_t> inChunks = PictureAtStart();
  CPSmartPtr<CPGameObject> whole;
  const std::vector<uint32_t> inOne = PictureAtStart([&](CPLevel& level) {
    if (!whole) {
      whole = m_loader.Load("hills.rdf", 20);
      ASSERT_TRUE(whole);
      whole->UpdateTransform();
      for (const auto& object : level.GetTree()->GetObjects()) {
        if (object->GetName().rfind("hills1_", 0) == 0) {
          object->SetVisible(false);
        }
      }
    }
    m_render->GetRenderBlock()->AddObjectTree(whole.Get());
  });
  whole = nullptr;
  SavePicture(inChunks, "level1_chunks.tga");
  SavePicture(inOne, "level1_whole_hills.tga");
  ASSERT_EQ(inOne.size(), size_t(kWidth) * kHeight);
  ASSERT_EQ(inChunks.size(), inOne.size());
  EXPECT_LT(FarPixels(inOne, inChunks), inOne.size() / 1000);
}
