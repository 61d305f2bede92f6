#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GLDeviceScene.h"
#include "platform/gfx/GfxFrameRecord.h"
#include "support/GLTestWindow.h"

namespace {

// Lights of every kind, each adding its own step of red to the ambient term
// where it reaches the square at depth 5 (in view space, seen from the
// origin): a light read with another kind's code reaches it or misses it
// the other way.
struct KindCase {
  uint32_t type;
  PVector3 direction;
  float range;
  bool reaches;
};

std::vector<KindCase> KindCases() {
  return {
      {LIGHT_SPOT, PVector3(0, 0, 1), 100, true},       // turned to the square
      {LIGHT_DIRECTIONAL, PVector3(0, 0, 1), 0, true},  // no position, no range
      {LIGHT_POINT, PVector3(0, 0, -1), 1, false},      // the square is out of range
      {LIGHT_POINT, PVector3(0, 0, -1), 100, true},     // its direction counts for nothing
      {LIGHT_SPOT, PVector3(0, 0, -1), 100, false},     // turned away
      {LIGHT_DIRECTIONAL, PVector3(0, 0, 1), 0, true}, {LIGHT_POINT, PVector3(0, 0, 1), 100, true},
      {LIGHT_SPOT, PVector3(0, 0, 1), 100, true},
  };
}

// Lighting on, with a material whose white ambient term is all the light
// there is until a light is enabled: each light adds its own.
void LightByAmbientMaterial(IGfxDevice& device) {
  SceneStates(device);
  device.SetRenderState(PRenderState::Lighting, 1);
  device.SetRenderState(PRenderState::Ambient, 0);
  device.SetRenderState(PRenderState::AmbientMaterialSource, MCS_MATERIAL);
  PMaterial material;
  material.ambient = {1, 1, 1, 1};
  device.SetMaterial(material);
}

// Clears and begins a scene lit as LightByAmbientMaterial has it.
void BeginLitScene(IGfxDevice& device) {
  device.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  device.BeginScene();
  LightByAmbientMaterial(device);
}

// Draws the square at depth 5 in the built-in stage, or in the effect's
// pass when there is one, and ends the scene.
void DrawSquareAndEnd(IGfxDevice& device, IGfxEffect* effect) {
  uint32_t passes = 0;
  if (effect) {
    EXPECT_EQ(effect->Begin(&passes), kGfxOk);
    EXPECT_EQ(effect->BeginPass(0), kGfxOk);
  }
  DrawSquare(device, 5.0f, 1.0f, 0xFF000000);
  if (effect) {
    effect->EndPass();
    effect->End();
  }
  device.EndScene();
}

PLight KindLight(const KindCase& c, int step) {
  PLight light;
  light.type = c.type;
  light.ambient = {float(step) / 255.0f, 0, 0, 1};
  light.direction = c.direction;
  light.range = c.range;
  light.attenuation0 = 1;
  light.theta = 1;
  light.phi = 1;
  return light;
}

}  // namespace

TEST_F(GLDeviceTest, LightsOfEveryKindInAnyOrderAndNumberEachAddTheirOwnTerms) {
  const std::vector<KindCase> cases = KindCases();
  std::unique_ptr<IGfxEffect> ownLighting =
      MakeEffect(*m_device, kOwnLightingEffect, "own_lighting.fx");
  ASSERT_NE(ownLighting, nullptr);
  // Each light alone, the lights of each kind together (none, one, two and
  // three of a kind), then all of them in their order and in the reverse one.
  struct Run {
    std::vector<size_t> lights;
    int expected = 0;
  };
  std::vector<Run> runs;
  Run all;
  Run kinds[3];
  for (size_t i = 0; i < cases.size(); ++i) {
    const int step = cases[i].reaches ? 1 << i : 0;
    runs.push_back({{i}, step});
    all.lights.push_back(i);
    all.expected += step;
    Run& kind = kinds[cases[i].type - 1];
    kind.lights.push_back(i);
    kind.expected += step;
  }
  runs.insert(runs.end(), std::begin(kinds), std::end(kinds));
  runs.push_back(all);
  std::reverse(all.lights.begin(), all.lights.end());
  runs.push_back(all);
  for (IGfxEffect* effect : {static_cast<IGfxEffect*>(nullptr), ownLighting.get()}) {
    for (const Run& run : runs) {
      BeginLitScene(*m_device);
      for (uint32_t slot = 0; slot < kMaxLights; ++slot) {
        const bool on = slot < run.lights.size();
        if (on) {
          const size_t which = run.lights[slot];
          m_device->SetLight(slot, KindLight(cases[which], 1 << which));
        }
        m_device->LightEnable(slot, on);
      }
      DrawSquareAndEnd(*m_device, effect);
      const uint32_t pixel = Pixel(Pixels(), kWidth / 2, kHeight / 2);
      EXPECT_EQ(Red(pixel), run.expected) << "lights " << ::testing::PrintToString(run.lights)
                                          << (effect ? ", own lighting" : ", built-in stage");
      EXPECT_EQ(Green(pixel) + Blue(pixel), 0);
    }
  }
}

// Lights come and go as the camera moves: once a light of every kind was
// drawn with, any of them going out draws with the programs already built,
// and still adds exactly the terms of the lights left.
TEST_F(GLDeviceTest, LightsGoingOutBuildNoProgramOnceEveryKindWasLit) {
  const std::vector<KindCase> cases = KindCases();
  // Programs and shaders share one name space, given out from 1 on.
  auto programs = [] {
    int count = 0;
    for (GLuint name = 1; name < 1000; ++name) {
      count += glIsProgram(name) ? 1 : 0;
    }
    return count;
  };
  // A spot, a directional and a point light that reach the square (cases
  // 0, 1 and 3), then each kind alone, none, and two kinds again.
  const std::vector<std::vector<size_t>> runs = {{0, 1, 3}, {1}, {3}, {0}, {}, {3, 1}, {0, 1}};
  int built = 0;
  for (const std::vector<size_t>& run : runs) {
    BeginLitScene(*m_device);
    int expected = 0;
    for (uint32_t slot = 0; slot < kMaxLights; ++slot) {
      const bool on = slot < run.size();
      if (on) {
        m_device->SetLight(slot, KindLight(cases[run[slot]], 1 << run[slot]));
        expected += 1 << run[slot];
      }
      m_device->LightEnable(slot, on);
    }
    DrawSquare(*m_device, 5.0f, 1.0f, 0xFF000000);
    m_device->EndScene();
    const uint32_t pixel = Pixel(Pixels(), kWidth / 2, kHeight / 2);
    EXPECT_EQ(Red(pixel), expected) << "lights " << ::testing::PrintToString(run);
    if (built == 0) {
      built = programs();
    }
    EXPECT_EQ(programs(), built) << "lights " << ::testing::PrintToString(run);
  }
}

// Directional lights, from one to five and back to one, with and without a
// point light: however many there are and have been, each adds its own
// step of red once, in the built-in stage and in an effect's own lighting.
TEST_F(GLDeviceTest, EveryDirectionalLightAddsItsTermOnceHoweverManyThereHaveBeen) {
  std::unique_ptr<IGfxEffect> ownLighting =
      MakeEffect(*m_device, kOwnLightingEffect, "own_lighting.fx");
  ASSERT_NE(ownLighting, nullptr);
  const KindCase directional = {LIGHT_DIRECTIONAL, PVector3(0, 0, 1), 0, true};
  const KindCase point = {LIGHT_POINT, PVector3(0, 0, 1), 100, true};
  for (IGfxEffect* effect : {static_cast<IGfxEffect*>(nullptr), ownLighting.get()}) {
    for (const int count : {1, 2, 3, 5, 2, 1}) {
      for (const bool withPoint : {false, true}) {
        BeginLitScene(*m_device);
        // The point light takes the first slot, ahead of the directional ones.
        int expected = 0;
        uint32_t slot = 0;
        if (withPoint) {
          m_device->SetLight(slot, KindLight(point, 64));
          m_device->LightEnable(slot++, true);
          expected += 64;
        }
        for (int i = 0; i < count; ++i) {
          m_device->SetLight(slot, KindLight(directional, 1 << i));
          m_device->LightEnable(slot++, true);
          expected += 1 << i;
        }
        for (; slot < kMaxLights; ++slot) {
          m_device->LightEnable(slot, false);
        }
        DrawSquareAndEnd(*m_device, effect);
        const uint32_t pixel = Pixel(Pixels(), kWidth / 2, kHeight / 2);
        EXPECT_EQ(Red(pixel), expected)
            << count << " directional" << (withPoint ? " and a point light" : "")
            << (effect ? ", own lighting" : ", built-in stage");
      }
    }
  }
}

// The lights and the draws' blocks share a ring that starts again with every
// scene: lights set once light the draws of every later scene, each of which
// writes blocks where the lights of the scene before lay.
TEST_F(GLDeviceTest, LightsSetOnceLightEveryLaterScene) {
  PLight light;
  light.type = LIGHT_DIRECTIONAL;
  light.ambient = {100.0f / 255.0f, 0, 0, 1};
  light.direction = PVector3(0, 0, 1);
  for (int scene = 0; scene < 3; ++scene) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    if (scene == 0) {
      LightByAmbientMaterial(*m_device);
      m_device->SetLight(0, light);
      m_device->LightEnable(0, true);
    }
    // A square off the screen after the one in the middle: the scene ends
    // with another block than it starts with.
    m_device->SetTransform(PTransform::World, PMatrix());
    DrawSquare(*m_device, 5.0f, 1.0f, 0xFF000000);
    m_device->SetTransform(PTransform::World, MatrixTranslation(100, 0, 0));
    DrawSquare(*m_device, 5.0f, 1.0f, 0xFF000000);
    m_device->EndScene();
    const uint32_t pixel = Pixel(Pixels(), kWidth / 2, kHeight / 2);
    EXPECT_EQ(Red(pixel), 100) << "scene " << scene;
  }
}

// Lights are placed in view space: a new view alone, with no light set
// again, must move them with the scene. The point light reaches the
// square's corners only from one unit in front of it.
TEST_F(GLDeviceTest, LightsFollowAViewThatChangesWithoutThem) {
  PLight light;
  light.type = LIGHT_POINT;
  light.ambient = {100.0f / 255.0f, 0, 0, 1};
  light.position = PVector3(0, 0, 4);
  light.range = 2;
  light.attenuation0 = 1;
  const PMatrix views[] = {PMatrix(), MatrixTranslation(0, 0, 2), MatrixTranslation(0.5f, 0, 1)};
  bool lightsSet = false;
  for (const PMatrix& view : views) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    if (!lightsSet) {
      LightByAmbientMaterial(*m_device);
      m_device->SetLight(0, light);
      m_device->LightEnable(0, true);
      lightsSet = true;
    }
    m_device->SetTransform(PTransform::View, view);
    DrawSquare(*m_device, 5.0f, 1.0f, 0xFF000000);
    m_device->EndScene();
    const uint32_t pixel = Pixel(Pixels(), kWidth / 2, kHeight / 2);
    EXPECT_EQ(Red(pixel), 100) << "view moved by " << view.m[3][0] << ", " << view.m[3][2];
  }
}

// Light counts by kind in one device's life, so that the most directional
// and point lights ever enabled at once grow, shrink behind the lights in
// use, and at times leave no room for the point lights behind them: each
// light adds its own step of red once, in the built-in stage and in an
// effect's own lighting, and the recorded frame lists the lights in the
// order the device adds them up (points, spots, directional, each in slot order).
TEST_F(GLDeviceTest, LightsAddTheirTermsAndAreRecordedInOrderWhateverCameBefore) {
  std::unique_ptr<IGfxEffect> ownLighting =
      MakeEffect(*m_device, kOwnLightingEffect, "own_lighting.fx");
  ASSERT_NE(ownLighting, nullptr);
  struct Counts {
    int directional, points, spots;
  };
  const Counts runs[] = {
      {1, 5, 0}, {0, 3, 0}, {2, 7, 1},  {0, 0, 1}, {25, 0, 0},
      {1, 8, 1}, {3, 2, 0}, {0, 28, 2}, {1, 6, 0}, {2, 0, 0},
  };
  const KindCase kinds[] = {
      {LIGHT_POINT, PVector3(0, 0, 1), 100, true},
      {LIGHT_SPOT, PVector3(0, 0, 1), 100, true},
      {LIGHT_DIRECTIONAL, PVector3(0, 0, 1), 0, true},
  };
  for (IGfxEffect* effect : {static_cast<IGfxEffect*>(nullptr), ownLighting.get()}) {
    for (const Counts& run : runs) {
      // The kinds take turns in the slots; each light's step tells it apart.
      int left[3] = {run.points, run.spots, run.directional};
      std::vector<int> slotsOf[3];
      std::vector<int> steps;
      int expected = 0;
      int turn = 0;
      for (uint32_t slot = 0; slot < kMaxLights; ++slot) {
        while (left[turn % 3] == 0 && left[0] + left[1] + left[2] > 0) {
          ++turn;
        }
        const bool on = left[turn % 3] > 0;
        if (on) {
          const int kind = turn++ % 3;
          --left[kind];
          const int step = 1 + int(slot % 7);
          m_device->SetLight(slot, KindLight(kinds[kind], step));
          slotsOf[kind].push_back(step);
          expected += step;
        }
        m_device->LightEnable(slot, on);
      }
      for (const std::vector<int>& kind : slotsOf) {
        steps.insert(steps.end(), kind.begin(), kind.end());
      }
      PGfxFrameRecord record;
      ASSERT_TRUE(effect || m_device->RecordFrame(&record));
      BeginLitScene(*m_device);
      DrawSquareAndEnd(*m_device, effect);
      const std::string what = std::to_string(run.directional) + " directional, " +
                               std::to_string(run.points) + " point, " + std::to_string(run.spots) +
                               " spot lights" + (effect ? ", own lighting" : ", built-in stage");
      EXPECT_EQ(Red(Pixel(Pixels(), kWidth / 2, kHeight / 2)), expected) << what;
      ASSERT_EQ(m_device->Present(), kGfxOk);
      if (!effect) {
        ASSERT_TRUE(record.complete) << what;
        // The square is the frame's last draw, after the clear.
        ASSERT_FALSE(record.draws.empty()) << what;
        ASSERT_TRUE(record.draws.back().shading.lit) << what;
        std::vector<int> recorded;
        for (const PGfxRecordedLight& light : record.draws.back().shading.lights) {
          recorded.push_back(int(std::lround(light.ambient[0] * 255.0f)));
        }
        EXPECT_EQ(recorded, steps) << what;
      }
    }
  }
}
