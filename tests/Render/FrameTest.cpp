// The frame on the null device: layers with their cameras and world matrices,
// static meshes, lines, the fade, lights and the lost-device path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Render/PLight.h"
#include "Render/PStaticMesh.h"
#include "Render/SceneFixture.h"

namespace {

// Fixture over SceneTest that drives whole frames on the null device and reads back what it
// recorded. Frame submits object trees and renders, Camera makes a layer camera, and FindDraw and
// FadeAlpha pick single draws out of Device()->Draws().
class FrameTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The post effects draw screen quads of their own; BloomTest covers them.
    g_Settings.bloom = 0;
  }
  // g_FrameCount is bumped before submitting so each call counts as a new frame. With the default
  // empty list the frame renders only what the renderer itself adds, such as lines and the fade
  // quad.
  void Frame(const std::vector<CPGameObject*>& objects = {}) {
    ++g_FrameCount;
    for (CPGameObject* object : objects) {
      Block().AddObjectTree(object);
    }
    m_render->RenderFrame();
  }
  // Returns a camera with only its view matrix set, ready to pass to SetLayerCamera; the tests
  // compare draws against that same view.
  CPBaseCamera* Camera(const PMatrix& view) {
    auto* camera = Keep<CPBaseCamera>();
    camera->SetView(view);
    return camera;
  }
  // Returns the first recorded draw with this primitive type and call name, or nullptr. When
  // several draws match, the earliest one wins.
  const PNullDraw* FindDraw(PPrimitive type, const std::string& call) const {
    for (const PNullDraw& draw : Device()->Draws()) {
      if (draw.type == type && draw.call == call) {
        return &draw;
      }
    }
    return nullptr;
  }
  // Alpha of the fade quad drawn by the last frame, or -1 when none was drawn.
  int FadeAlpha() const {
    // The fade quad is taken to be the first triangle strip drawn through DrawPrimitiveUP. The
    // first vertex's bytes are copied into a CPScreenVertex and the top byte of its diffuse colour
    // is the alpha.
    const PNullDraw* quad = FindDraw(PPrimitive::TriangleStrip, "DrawPrimitiveUP");
    if (!quad) {
      return -1;
    }
    CPScreenVertex v;
    std::memcpy(&v, quad->vertices.data(), sizeof v);
    return int(v.diffuse >> 24);
  }
};

// Only x varies between lights, so a test can tell from direction.x which one became the main
// light.
PLight Directional(float x) {
  PLight light;
  light.type = LIGHT_DIRECTIONAL;
  light.direction = PVector3(x, 0, -1);
  light.diffuse = {0.5f, 0.25f, 1, 1};
  return light;
}

}  // namespace

// Submitted as sky, car, shadow but drawn in layer order 16, 20, 30. Layer 16 has both a camera
// and a world matrix, layer 20 has neither and layer 30 has only a camera.
TEST_F(FrameTest, LayersDrawInOrderUnderTheirCamerasAndWorldMatrices) {
  const PMatrix view16 = MatrixTranslation(0, 0, 16);
  const PMatrix view30 = MatrixTranslation(0, 0, 30);
  const PMatrix world16 = MatrixScaling(1, 1, 0);
  m_render->SetLayerCamera(16, Camera(view16));
  m_render->SetLayerWorldMatrix(world16, 16);
  m_render->SetLayerCamera(30, Camera(view30));
  CPGameObject* shadow = Mesh("shadow", Material(16, "blue.fx"));
  CPGameObject* car = Mesh("car", Material(20, "red.fx"));
  CPGameObject* sky = Mesh("far", Material(30, "green.fx"));
  Frame({sky, car, shadow});
  const auto draws = BatchDraws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].effectTechnique, "blue");
  EXPECT_EQ(draws[0].state.view, view16);
  EXPECT_EQ(draws[0].state.world, world16);
  EXPECT_EQ(draws[1].effectTechnique, "red");
  EXPECT_EQ(draws[1].state.view, view16) << "a layer without a camera keeps the last one";
  EXPECT_EQ(draws[2].effectTechnique, "green");
  EXPECT_EQ(draws[2].state.view, view30);
  // Each batch: a triangle list from its range, base vertex 0.
  EXPECT_EQ(draws[1].primCount, 2u);
  EXPECT_EQ(draws[1].baseVertex, 0);
  EXPECT_EQ(draws[1].numVertices, 4u);
  // Sky was submitted first and took vertices 0..3 and indices 0..5, so the car's four vertices
  // begin at 4 and its two triangles at index 6.
  EXPECT_EQ(draws[1].minIndex, 4u) << "filled after the batch submitted first";
  EXPECT_EQ(draws[1].startIndex, 6u);
  // The frame ends by presenting, and no scene is left open afterwards.
  EXPECT_EQ(Device()->Calls().back(), "Present");
  EXPECT_FALSE(Device()->InScene());
}

// The effect named here has two passes, so one batch gives two draws.
TEST_F(FrameTest, EveryPassOfTheEffectDrawsTheBatch) {
  Frame({Mesh("glass", Material(20, "twopass.fx"))});
  EXPECT_EQ(BatchDraws().size(), 2u);
  // The buffers are bound once for the two passes.
  EXPECT_EQ(Device()->CountCalls("SetIndices"), 1u);
}

// The rock and the moving mesh share the red material, so they land in one batch. Its non-static
// part draws first under the layer matrix, then the rock under its own matrix from its own vertex
// buffer, then the blue batch must see the layer matrix again.
TEST_F(FrameTest, StaticMeshesDrawWithTheirOwnMatrixAndTheLayerMatrixComesBack) {
  const auto red = Material(20, "red.fx");
  const PMatrix layerWorld = MatrixTranslation(0, 0, 7);
  m_render->SetLayerWorldMatrix(layerWorld, 20);
  CPGameObject* rock = Mesh("rock", red);
  auto& rockMesh = *static_cast<CPRenderObject*>(rock->GetRenderObject());
  rockMesh.SetStaticMesh("rock");
  rockMesh.SetWorldMatrix(MatrixTranslation(5, 0, 0));
  CPGameObject* other = Mesh("other", Material(20, "blue.fx"));
  CPGameObject* moving = Mesh("moving", red);
  Frame({rock, moving, other});
  const auto draws = BatchDraws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].state.world, layerWorld) << "the ring part of the red batch";
  EXPECT_EQ(draws[1].state.world, MatrixTranslation(5, 0, 0)) << "the rock from its mesh";
  EXPECT_EQ(draws[1].state.stream, rockMesh.GetStaticMesh()->GetVertexBuffer());
  EXPECT_EQ(draws[1].numVertices, 4u);
  EXPECT_EQ(draws[1].startIndex, 0u);
  EXPECT_EQ(draws[2].state.world, layerWorld) << "restored for the next batch";
}

TEST_F(FrameTest, StaticMeshesDrawMeshByMeshInTheOrderEachWasFirstSubmitted) {
  // Objects of three shared meshes in one material, submitted as rock, sign,
  // rock, post, sign, rock: drawn rocks first, then signs, then the post,
  // each mesh's objects in the order submitted (told apart by their x).
  const auto red = Material(20, "red.fx");
  const char* const meshes[] = {"rock", "sign", "rock", "post", "sign", "rock"};
  std::vector<CPGameObject*> objects;
  for (size_t i = 0; i < std::size(meshes); ++i) {
    CPGameObject* object = Mesh(meshes[i], red);
    auto& mesh = *static_cast<CPRenderObject*>(object->GetRenderObject());
    mesh.SetStaticMesh(meshes[i]);
    mesh.SetWorldMatrix(MatrixTranslation(float(i), 0, 0));
    objects.push_back(object);
  }
  Frame(objects);
  const auto draws = BatchDraws();
  // Worked order: the rocks are at indices 0, 2 and 5, the signs at 1 and 4, and the post at 3.
  // Mesh order follows first submission (rock, sign, post), and within a mesh the objects keep
  // their submission order.
  const float expected[] = {0, 2, 5, 1, 4, 3};
  ASSERT_EQ(draws.size(), std::size(expected));
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].state.world, MatrixTranslation(expected[i], 0, 0)) << "draw " << i;
  }
}

// Two materials' batches in one frame, then one of them alone in the next:
// each batch draws its own static meshes and no other's, in every frame. The
// rock mesh is in both batches: first in the red one, second in the blue one,
// where it is drawn after both signs.
TEST_F(FrameTest, EachBatchDrawsOnlyItsOwnStaticMeshesFrameAfterFrame) {
  const auto red = Material(20, "red.fx");
  const auto blue = Material(20, "blue.fx");
  const auto place = [](CPGameObject* object, const char* mesh, float x) {
    auto& visual = *static_cast<CPRenderObject*>(object->GetRenderObject());
    visual.SetStaticMesh(mesh);
    visual.SetWorldMatrix(MatrixTranslation(x, 0, 0));
    return object;
  };
  CPGameObject* rock0 = place(Mesh("rock0", red), "rock", 0);
  CPGameObject* rock1 = place(Mesh("rock1", red), "rock", 1);
  CPGameObject* sign = place(Mesh("sign", blue), "sign", 2);
  CPGameObject* blueRock = place(Mesh("rock2", blue), "rock", 3);
  CPGameObject* sign2 = place(Mesh("sign2", blue), "sign", 4);
  // Each batch draw is reduced to its technique and the x of its world translation, which place()
  // made unique per object.
  const auto drawn = [&] {
    std::vector<std::pair<std::string, float>> worlds;
    for (const auto& draw : BatchDraws()) {
      worlds.emplace_back(draw.effectTechnique, draw.state.world.GetTranslation().x);
    }
    return worlds;
  };
  // Red holds rock0 and rock1. Blue holds sign, blueRock and sign2, but sign's mesh came first in
  // blue, so sign2 at x 4 draws before blueRock at x 3.
  Frame({rock0, sign, blueRock, rock1, sign2});
  using Drawn = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(drawn(), (Drawn{{"red", 0}, {"red", 1}, {"blue", 2}, {"blue", 4}, {"blue", 3}}));
  // Clears the record so the next check sees only the second frame's draws. That frame must not
  // replay any static mesh kept from the first.
  Device()->ClearRecord();
  Frame({sign});
  EXPECT_EQ(drawn(), (Drawn{{"blue", 2}}));
}

TEST_F(FrameTest, LinesDrawAfterLayerTwentyUnderTheOneCamera) {
  struct Case {
    const char* name;
    std::vector<int> cameraLayers;
    bool drawn;
  };
  // Lines draw only when exactly one layer camera was set before layer 20. Whether or not they
  // draw, the line list must be emptied by the frame.
  const Case cases[] = {
      {"one camera before", {19}, true},
      {"two cameras before", {16, 19}, false},
      {"no camera before", {}, false},
  };
  for (const Case& c : cases) {
    // Rebuilds the fixture so each case starts with a fresh renderer and no layer cameras left
    // from the case before.
    TearDown();
    SetUp();
    for (int layer : c.cameraLayers) {
      m_render->SetLayerCamera(layer, Camera(PMatrix()));
    }
    CPGameObject* car = Mesh("car", Material(20, "red.fx"));
    CPGameObject* hud = Mesh("hud", Material(21, "blue.fx"));
    m_render->AddLine(0xFFFF0000, PVector3(0, 0, 0), PVector3(1, 2, 3));
    m_render->AddLine(0xFF00FF00, PVector3(1, 1, 1), PVector3(2, 2, 2));
    Frame({car, hud});
    const PNullDraw* lines = FindDraw(PPrimitive::LineList, "DrawPrimitiveUP");
    EXPECT_EQ(lines != nullptr, c.drawn) << c.name;
    EXPECT_TRUE(m_render->GetLines().empty()) << c.name << ": the list never grows over frames";
    if (!lines) {
      continue;
    }
    EXPECT_EQ(lines->primCount, 2u);
    EXPECT_EQ(lines->state.renderStates[uint32_t(PRenderState::Lighting)], 0u)
        << "lines show their own colour";
    EXPECT_EQ(lines->state.world, PMatrix());
    // Two lines give four vertices. v[1] is the end of the first line, (1, 2, 3), hence z 3.
    CPVertex v[4];
    std::memcpy(v, lines->vertices.data(), sizeof v);
    EXPECT_EQ(v[0].diffuse, 0xFFFF0000u);
    EXPECT_EQ(v[1].z, 3);
    // After the red batch of layer 20, before the blue one of layer 21.
    const auto draws = Device()->Draws();
    // at - 1 and at + 1 stay in range here because the red and blue batches are drawn on either
    // side of the line draw.
    const auto at = std::find_if(draws.begin(), draws.end(),
                                 [](const PNullDraw& d) { return d.type == PPrimitive::LineList; });
    EXPECT_EQ((at - 1)->effectTechnique, "red");
    EXPECT_EQ((at + 1)->effectTechnique, "blue");
    EXPECT_EQ(Device()->GetRenderState(PRenderState::Lighting), 1u) << "lighting back on";
  }
}

TEST_F(FrameTest, FadeQuadAlphaFollowsTheFadeValue) {
  struct Case {
    float value;
    int alpha;  // -1: no quad
  };
  // The cases fit alpha = 255 - fade * 256 clamped to 0..255, with no quad once the value reaches
  // 1. For example 0.5 gives 128 and alpha 127, and 255.5/256 gives alpha 0 but still a quad.
  // Negative and NaN values give full black, 255.
  const Case cases[] = {
      {0.5f, 127},       {1.0f, -1}, {0.0f, 255},
      {-1.0f, 255},      {1.5f, -1}, {std::numeric_limits<float>::quiet_NaN(), 255},
      {255.5f / 256, 0},
  };
  for (const Case& c : cases) {
    m_render->SetFade(c.value);
    // Clearing before each frame keeps FindDraw from finding an earlier frame's quad.
    Device()->ClearRecord();
    Frame();
    EXPECT_EQ(FadeAlpha(), c.alpha) << c.value;
  }
  m_render->SetFade(0.5f);
  EXPECT_FLOAT_EQ(m_render->GetFade(), 128);
  Device()->ClearRecord();
  Frame();
  const PNullDraw* quad = FindDraw(PPrimitive::TriangleStrip, "DrawPrimitiveUP");
  ASSERT_NE(quad, nullptr);
  const auto& rs = quad->state.renderStates;
  EXPECT_EQ(rs[uint32_t(PRenderState::ZEnable)], 0u);
  EXPECT_EQ(rs[uint32_t(PRenderState::AlphaBlendEnable)], 1u);
  EXPECT_EQ(quad->state.fvf, kScreenVertexFormat);
  CPScreenVertex corners[4];
  std::memcpy(corners, quad->vertices.data(), sizeof corners);
  // The quad spans 640 by 480 with a half-pixel offset, from (-0.5, ...) to (639.5, 479.5).
  EXPECT_FLOAT_EQ(corners[1].x, 640 - 0.5f);
  EXPECT_FLOAT_EQ(corners[1].y, 480 - 0.5f);
  EXPECT_FLOAT_EQ(corners[2].x, -0.5f);
  // The default states are back for the next frame.
  EXPECT_EQ(Device()->GetRenderState(PRenderState::ZEnable), 1u);
  EXPECT_EQ(Device()->GetRenderState(PRenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(Device()->GetRenderState(PRenderState::CullMode), uint32_t(CULL_CCW));
  EXPECT_EQ(Device()->GetFVF(), kVertexFormat);
}

// While the device is lost, each frame must drop its lines, lights and batches and must never
// begin a scene or present.
TEST_F(FrameTest, LostDeviceSkipsTheFrameAndForgetsItsSubmissions) {
  const auto red = Material(20, "red.fx");
  CPGameObject* car = Mesh("car", red);
  auto* lamp = Keep<CPGameObject>("lamp");
  lamp->SetRenderObject(RENDERKIND_LIGHT, new CPLight());
  Device()->SetCooperativeLevel(kGfxDeviceLost);
  for (int i = 0; i < 3; ++i) {
    m_render->AddLine(0xFFFFFFFF, PVector3(), PVector3(1, 1, 1));
    Frame({car, lamp});
    EXPECT_EQ(m_render->GetLightCount(), 0);
    EXPECT_TRUE(red->GetBatches().empty()) << "the skipped frame's batches are not kept";
    EXPECT_TRUE(m_render->GetLines().empty());
  }
  EXPECT_EQ(Device()->CountCalls("BeginScene"), 0u);
  EXPECT_EQ(Device()->CountCalls("Present"), 0u);
  // Once the device is back, the object is drawn once a frame, not once per
  // skipped frame.
  Device()->SetCooperativeLevel(kGfxOk);
  Frame({car});
  EXPECT_EQ(BatchDraws().size(), 1u);
  EXPECT_EQ(Device()->CountCalls("Present"), 1u);
}

TEST_F(FrameTest, EffectThatCannotBeginIsSkippedWithItsBatches) {
  const auto red = Material(20, "red.fx");
  CPGameObject* car = Mesh("car", red);
  IGfxEffect* effect = red->GetEffect()->GetEffect();
  uint32_t passes = 0;
  // The effect is left begun by the test, so the renderer's own Begin fails in both frames below.
  // The batches must then be dropped rather than kept.
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);  // a second Begin now fails
  Frame({car});
  Frame({car});
  effect->End();
  EXPECT_TRUE(BatchDraws().empty());
  EXPECT_TRUE(red->GetBatches().empty());
  // After End the effect works again, and only this frame's single submission draws.
  Frame({car});
  EXPECT_EQ(BatchDraws().size(), 1u);
}

TEST_F(FrameTest, LightsGoToTheDeviceAndTheLastDirectionalIsTheMainLight) {
  struct Case {
    std::vector<PLight> lights;
    int enabled;
    float mainX;  // direction x of the main light afterwards
  };
  PLight point;
  point.type = LIGHT_POINT;
  // Cases run on one renderer, so the main light carries over. The first case's last directional
  // light has x 3; the later cases have none, so x stays 3. The empty case must turn off the 30
  // lights enabled by the case before.
  const Case cases[] = {
      {{Directional(1), point, Directional(2), Directional(3), point}, 5, 3},
      {{point}, 1, 3},  // no directional light: the main light stays
      {std::vector<PLight>(30, point), 30, 3},
      {{}, 0, 3},
  };
  for (const Case& c : cases) {
    for (const PLight& light : c.lights) {
      // Lights are appended at the current count. ApplyLights sends them to the device and resets
      // the count to 0.
      m_render->GetLights()[size_t(m_render->GetLightCount())] = light;
      m_render->SetLightCount(m_render->GetLightCount() + 1);
    }
    m_render->ApplyLights();
    EXPECT_EQ(m_render->GetLightCount(), 0);
    for (uint32_t i = 0; i < 30; ++i) {
      EXPECT_EQ(Device()->IsLightEnabled(i), int(i) < c.enabled) << "light " << i;
    }
    EXPECT_EQ(m_render->GetMainLight().direction.x, c.mainX);
  }
}

TEST_F(FrameTest, SharedEffectsSeeTheMainCameraAndLight) {
  TempDir::WriteFile("data/effects/scene.fx", "technique scene\n  pass p\n");
  const auto scene = Material(20, "scene.fx,shared");
  m_render->SetAmbient(0xFF336699, 0.2f, 0.4f, 0.6f);
  EXPECT_EQ(Device()->GetRenderState(PRenderState::Ambient), 0xFF336699u);
  CPPerspectiveCamera& camera = *Keep<CPPerspectiveCamera>();
  AimMainCamera(camera, PVector3(1, 2, 3), PVector3(1, 12, 3), 1, 100);
  m_render->GetLights()[0] = Directional(0.5f);
  m_render->SetLightCount(1);
  // This frame applies the light, so the mesh frame after it sees it as the main light.
  Frame();  // applies the light: the main light of the next frame
  Frame({Mesh("m", scene)});
  const CPEffectManager* effects = CPEffectManager::Instance();
  IGfxEffect* shared = effects->GetSharedEffect();
  ASSERT_EQ(shared, scene->GetEffect()->GetEffect());
  PVector4 value;
  shared->GetVector(effects->GetSharedHandle(SHARED_CAMERA_POSITION), &value);
  EXPECT_EQ(value, PVector4(1, 2, 3, 1));
  shared->GetVector(effects->GetSharedHandle(SHARED_LIGHT), &value);
  // Light colour is the diffuse (0.5, 0.25, 1) times 2. Ambient (0.2, 0.4, 0.6) is likewise
  // doubled, giving (0.4, 0.8, 1.2), with w 2 in both.
  EXPECT_EQ(value, PVector4(0.5f, 0, -1, 1));
  shared->GetVector(effects->GetSharedHandle(SHARED_LIGHT_COLOR), &value);
  EXPECT_EQ(value, PVector4(1, 0.5f, 2, 2)) << "times the light intensity 2";
  shared->GetVector(effects->GetSharedHandle(SHARED_AMBIENT), &value);
  EXPECT_EQ(value, PVector4(0.4f, 0.8f, 1.2f, 2));
  PMatrix inverse;
  shared->GetMatrix(effects->GetSharedHandle(SHARED_VIEW_INVERSE), &inverse);
  EXPECT_EQ(inverse, camera.GetViewInverse());
  // The sky's view looks the same way from the origin.
  EXPECT_EQ(g_SkyView, MatrixLookAtLH(PVector3(), PVector3(0, 1, 0), PVector3(0, 0, 1)));
  // A point ahead of the camera lands in the middle of the screen.
  const PVector3 centre = m_render->WorldToScreen(PVector3(0, 50, 0));
  // 320 by 240 is the centre of the 640 by 480 screen.
  EXPECT_NEAR(centre.x, 320, 1e-3f);
  EXPECT_NEAR(centre.y, 240, 1e-3f);
  const PVector3 up = m_render->WorldToScreen(PVector3(0, 50, 10));
  EXPECT_LT(up.y, 240) << "above the view axis is higher on the screen";
  // A point level with the camera along x must still project to a finite number.
  EXPECT_TRUE(std::isfinite(m_render->WorldToScreen(PVector3(10, 0, 0)).x));
}
