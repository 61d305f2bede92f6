// The post effects on the null device: when they run, that no pass samples
// the target it draws into, the fallbacks, the speed ratio and the targets
// across a device reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Render/PBloom.h"
#include "Render/SceneFixture.h"
#include "support/BuildPaths.h"

namespace {

std::string ReadDemoEffectSource(const std::string& name) {
  std::ifstream file(std::string(SourceDataDir()) + "/Effects/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class BloomTest : public SceneTest {
 protected:
  // The demo's post effects, then a renderer started again so that it takes them.
  void UseDemoEffects() {
    for (const char* name :
         {"bloom.fx", "bloom2.fx", "motion_blur.fx", "post_composite.fx", "post_trail_glow.fx"}) {
      TempDir::WriteFile(std::string("data/effects/") + name, ReadDemoEffectSource(name));
    }
    Restart();
  }

  void Restart() {
    m_render.reset();
    m_materials.reset();
    m_materials = std::make_unique<CPMaterialManager>();
    m_render = std::make_unique<CPRender>();
    ASSERT_TRUE(m_render->Start());
    m_render->SetDefaultStates();
    MakeScene();
    Device()->ClearRecord();
  }

  // A scene mesh in layer 20 and an interface mesh in layer 200, with the
  // current material manager's materials.
  void MakeScene() {
    m_scene = Mesh("scene", Material(20, "red.fx"));
    m_interface = Mesh("interface", Material(200, "blue.fx"));
  }

  // One frame with a scene mesh in layer 20 and an interface mesh in layer 200.
  void Frame() {
    ++g_FrameCount;
    Block().AddObject(m_scene);
    Block().AddObject(m_interface);
    m_render->RenderFrame();
  }

  void SetUp() override {
    SceneTest::SetUp();
    MakeScene();
  }

  void TearDown() override {
    CPBloom::SetCarForwardQuery(nullptr);
    SceneTest::TearDown();
  }

  CPGameObject* m_scene = nullptr;
  CPGameObject* m_interface = nullptr;
};

TEST_F(BloomTest, SettingsChooseThePassesWhichRunBetweenSceneAndInterface) {
  struct Case {
    int bloom;
    int blur;
    size_t copies;  // back-buffer copies: standing, the bloom reuses the blur's
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 0}, Case{1, 0, 1}, Case{1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "bloom " << c.bloom << " blur " << c.blur);
    g_Settings.bloom = c.bloom;
    g_Settings.blur = c.blur;
    UseDemoEffects();
    Frame();
    EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), c.copies);
    if (c.copies == 0) {
      continue;
    }
    // After the scene's batch, before the interface's.
    const auto& draws = Device()->Draws();
    const auto scene = std::find_if(draws.begin(), draws.end(),
                                    [](const PNullDraw& d) { return d.effectTechnique == "red"; });
    const auto ui = std::find_if(draws.begin(), draws.end(),
                                 [](const PNullDraw& d) { return d.effectTechnique == "blue"; });
    const auto post = std::find_if(draws.begin(), draws.end(), [](const PNullDraw& d) {
      return d.state.fvf == kScreenVertexFormat;
    });
    ASSERT_NE(post, draws.end());
    EXPECT_LT(scene - draws.begin(), post - draws.begin());
    EXPECT_LT(post - draws.begin(), ui - draws.begin());
    // The interface is drawn into the back buffer with the renderer's states.
    ASSERT_NE(ui, draws.end());
    EXPECT_EQ(ui->renderTarget, nullptr);
    EXPECT_EQ(ui->state.fvf, kVertexFormat);
    EXPECT_EQ(ui->state.renderStates[size_t(PRenderState::ZEnable)], 1u);
    EXPECT_EQ(ui->state.textures[0] == nullptr || !ui->state.textures[0]->IsRenderTarget(), true);
  }
}

TEST_F(BloomTest, NoPassSamplesTheTargetItDrawsInto) {
  // Both bloom effects with two passes each: the targets must take turns.
  const std::string twoPasses =
      "parameter texture tex0\nparameter texture glow\ntechnique t\n  pass a\n  pass b\n";
  TempDir::WriteFile("data/effects/bloom.fx", twoPasses);
  TempDir::WriteFile("data/effects/bloom2.fx", twoPasses);
  TempDir::WriteFile("data/effects/motion_blur.fx", ReadDemoEffectSource("motion_blur.fx"));
  TempDir::WriteFile("data/effects/post_trail_glow.fx", ReadDemoEffectSource("post_trail_glow.fx"));
  Restart();
  CPBloom& bloom = m_render->GetBloom();
  // Standing still, or resting on the springs with a trace of speed (0.002
  // m/s), motion blur only keeps the picture for the next frame, and the
  // bloom starts from that one copy.
  for (const float speed : {0.0f, 0.002f}) {
    static float s_speed;
    s_speed = speed;
    CPBloom::SetCarForwardQuery([](PVector4* forward) {
      *forward = PVector4(s_speed, 0, 0, 0);
      return true;
    });
    Frame();
    EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), 1u) << speed;
    const PNullDraw* firstBloom = nullptr;
    for (const PNullDraw& draw : Device()->Draws()) {
      EXPECT_NE(draw.effectTechnique, "trail") << speed;
      EXPECT_NE(draw.effectTechnique, "trail_mix") << speed;
      if (!firstBloom && draw.effectTechnique == "t") {
        firstBloom = &draw;
      }
    }
    ASSERT_NE(firstBloom, nullptr);
    EXPECT_EQ(firstBloom->state.textures[0], bloom.GetBlurTexture());
    Device()->ClearRecord();
  }
  // At speed it draws.
  CPBloom::SetCarForwardQuery([](PVector4* forward) {
    *forward = PVector4(10, 0, 0, 0);
    return true;
  });
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    int intoTargets = 0;
    for (const PNullDraw& draw : Device()->Draws()) {
      if (!draw.renderTarget) {
        continue;
      }
      ++intoTargets;
      for (IGfxTexture* texture : draw.state.textures) {
        EXPECT_NE(texture, draw.renderTarget) << "frame " << frame << ", pass " << draw.effectPass;
      }
    }
    EXPECT_EQ(intoTargets, 1 + 4 + 1)
        << "the trail laid over the small picture, bloom 2 x 2 passes, trail and glow together";
    const auto& draws = Device()->Draws();
    const auto trail = std::find_if(draws.begin(), draws.end(), [](const PNullDraw& d) {
      return d.effectTechnique == "trail_mix";
    });
    ASSERT_NE(trail, draws.end());
    EXPECT_EQ(trail->renderTarget, bloom.GetMixTarget());
    // Each bloom pass read what the one before wrote, the first the picture
    // with its trail; nothing drew over the trail before the composite.
    std::vector<const PNullDraw*> bloomDraws;
    const PNullDraw* together = nullptr;
    for (auto draw = trail + 1; draw != draws.end(); ++draw) {
      EXPECT_NE(draw->renderTarget, trail->renderTarget) << "the trail kept";
      if (draw->effectTechnique == "trail_and_glow") {
        together = &*draw;
      }
      if (draw->renderTarget && draw->effectTechnique == "t") {
        bloomDraws.push_back(&*draw);
      }
    }
    ASSERT_EQ(bloomDraws.size(), 4u);
    EXPECT_EQ(bloomDraws[0]->state.textures[0], bloom.GetMixTarget());
    for (size_t i = 1; i < bloomDraws.size(); ++i) {
      EXPECT_EQ(bloomDraws[i]->state.textures[0], bloomDraws[i - 1]->renderTarget);
    }
    // The trail and the glow go together at the small size; one copy of the
    // back buffer, and one pass over it lays them on.
    ASSERT_NE(together, nullptr);
    ASSERT_NE(together->renderTarget, nullptr);
    EXPECT_EQ(together->state.textures[0], trail->renderTarget);
    EXPECT_EQ(together->state.textures[1], bloomDraws.back()->renderTarget);
    EXPECT_EQ(together->state.textures[2], trail->state.textures[0])
        << "the small picture the trail was laid over";
    EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), 1u);
    const auto overBackBuffer = std::count_if(draws.begin(), draws.end(), [](const PNullDraw& d) {
      return !d.renderTarget && d.state.fvf == kScreenVertexFormat;
    });
    EXPECT_EQ(overBackBuffer, 1);
    const PNullDraw& composite = draws[draws.size() - 2];
    EXPECT_EQ(composite.renderTarget, nullptr);
    EXPECT_EQ(composite.state.textures[0], together->renderTarget);
    Device()->ClearRecord();
  }
}

TEST_F(BloomTest, WhileTheCarMovesTheDemosEffectsDrawThreeSmallPassesAndOneOverTheScreen) {
  UseDemoEffects();
  CPBloom& bloom = m_render->GetBloom();
  CPBloom::SetCarForwardQuery([](PVector4* forward) {
    *forward = PVector4(10, 0, 0, 0);
    return true;
  });
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    Frame();
    std::vector<const PNullDraw*> small;
    const PNullDraw* composite = nullptr;
    for (const PNullDraw& draw : Device()->Draws()) {
      if (draw.renderTarget) {
        small.push_back(&draw);
        for (IGfxTexture* texture : draw.state.textures) {
          EXPECT_NE(texture, draw.renderTarget) << draw.effectTechnique;
        }
      } else if (draw.state.fvf == kScreenVertexFormat) {
        EXPECT_EQ(composite, nullptr) << "one pass over the back buffer";
        composite = &draw;
      }
    }
    // The trail laid over the small picture, the rows, the columns with the
    // trail taken back from the mix.
    ASSERT_EQ(small.size(), 3u);
    EXPECT_EQ(small[0]->effectTechnique, "trail_mix");
    EXPECT_EQ(small[0]->renderTarget, bloom.GetMixTarget());
    EXPECT_EQ(small[1]->state.textures[0], bloom.GetMixTarget());
    EXPECT_EQ(small[2]->effectTechnique, "columns_trail");
    EXPECT_EQ(small[2]->state.textures[0], small[1]->renderTarget);
    EXPECT_EQ(small[2]->state.textures[1], bloom.GetMixTarget());
    EXPECT_EQ(small[2]->state.textures[2], small[0]->state.textures[0]);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->state.textures[0], small[2]->renderTarget);
    EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), 1u);
    Device()->ClearRecord();
  }
}

TEST_F(BloomTest, MissingEffectsFallBackAndNoEffectAtAllSkipsThePass) {
  // No post-effect file: each falls back to "simple.fx", as every effect does.
  Frame();
  CPBloom& bloom = m_render->GetBloom();
  ASSERT_NE(bloom.GetBloomEffect(), nullptr);
  EXPECT_EQ(bloom.GetBloomEffect()->GetTechniqueName(0), "simple");
  EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), 1u);

  // Without any effect (no effect manager when the renderer started) the
  // passes are left out and the frame goes on.
  m_render.reset();
  m_materials.reset();
  m_render = std::make_unique<CPRender>();
  ASSERT_TRUE(m_render->Start());
  EXPECT_EQ(m_render->GetBloom().GetBloomEffect(), nullptr);
  Device()->ClearRecord();
  m_render->RenderFrame();
  EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), 0u);
  EXPECT_EQ(Device()->CountCalls("Present"), 1u);
}

TEST_F(BloomTest, SpeedRatioFollowsThePlayersForwardVector) {
  EXPECT_EQ(CPBloom::GetSpeedRatio(), 0.0f) << "no player";
  struct Case {
    PVector4 forward;
    bool player;
    float ratio;
  };
  static Case current;
  for (const Case& c :
       {Case{PVector4(5, 0, 0, 9), true, 0.2f}, Case{PVector4(0, -3, 4, 0), true, 0.2f},
        Case{PVector4(30, 40, 0, 0), true, 1.0f}, Case{PVector4(5, 0, 0, 0), false, 0.0f}}) {
    current = c;
    CPBloom::SetCarForwardQuery([](PVector4* forward) {
      *forward = current.forward;
      return current.player;
    });
    EXPECT_FLOAT_EQ(CPBloom::GetSpeedRatio(), c.ratio);
  }
}

TEST_F(BloomTest, TargetsFollowTheDeviceResetAndTheNewBackBufferSize) {
  CPBloom& bloom = m_render->GetBloom();
  ASSERT_NE(bloom.GetTargetA(), nullptr);
  EXPECT_EQ(bloom.GetTargetA()->GetWidth(0), CPBloom::kTargetWidth);
  EXPECT_EQ(bloom.GetTargetA()->GetHeight(0), CPBloom::kTargetHeight);
  const PPresentParameters& present = Device()->GetPresentParameters();
  EXPECT_FLOAT_EQ(bloom.GetScreenQuad()[1].x, float(present.backBufferWidth) - 0.5f);
  EXPECT_FLOAT_EQ(bloom.GetScreenQuad()[1].y, float(present.backBufferHeight) - 0.5f);

  Device()->SetResetResult(kGfxDeviceLost);
  m_render->ResetDevice();
  EXPECT_EQ(bloom.GetTargetA(), nullptr) << "released before the reset";
  Frame();  // the passes are left out without targets
  EXPECT_EQ(Device()->CountCalls("StretchBackBuffer"), 0u);

  // The window grew: the targets come back and the quad covers the new size.
  Device()->SetResetResult(kGfxOk);
  PPresentParameters bigger = Device()->GetPresentParameters();
  bigger.backBufferWidth = 1280;
  bigger.backBufferHeight = 1024;
  ASSERT_EQ(Device()->Reset(bigger), kGfxOk);
  bloom.CreateTargets(Device());
  EXPECT_NE(bloom.GetTargetA(), nullptr);
  EXPECT_NE(bloom.GetBlurTexture(), nullptr);
  EXPECT_FLOAT_EQ(bloom.GetScreenQuad()[0].x, 1279.5f);
  EXPECT_FLOAT_EQ(bloom.GetScreenQuad()[1].y, 1023.5f);
}

}  // namespace
