#include <gtest/gtest.h>

#include <memory>

#include "GLDeviceScene.h"
#include "support/GLTestWindow.h"

namespace {

// Pixel stages that read the device's values themselves: the texture factor,
// and the factor by a material colour.
constexpr const char* kPixelValuesEffect = R"(glsl fragment factor
void main() {
  mud_FragColor = vec4(mud_TextureFactor.rgb, mud_vDiffuse.a);
}
end
glsl fragment factor_by_material
void main() {
  mud_FragColor = vec4(mud_TextureFactor.rgb * mud_MaterialDiffuse.rgb, mud_vDiffuse.a);
}
end
technique factor
  pass p0
    fragment factor
technique factor_by_material
  pass p0
    fragment factor_by_material
)";

}  // namespace

TEST_F(GLDeviceTest, FogColourFactorAndAlphaReferenceReachEachDrawOfOneScene) {
  // Squares side by side within one scene, each changing only values the
  // pixel stage reads and its place, so that every draw uses the same
  // program with a new block: each must show its own values, whichever stage
  // colours it.
  struct Case {
    const char* what;
    bool fogged;
    uint32_t fogColor, factor, alphaReference, expected;
  };
  const Case cases[] = {
      {"fog red", true, 0xFFFF0000, 0xFF123456, 0x00, 0xFF0000u},
      {"fog green", true, 0xFF00FF00, 0xFF654321, 0x00, 0x00FF00u},
      {"fog blue", true, 0xFF0000FF, 0xFF654321, 0x00, 0x0000FFu},
      {"factor", false, 0xFF0000FF, 0xFF123456, 0x00, 0x123456u},
      {"another factor", false, 0xFF0000FF, 0xFF654321, 0x00, 0x654321u},
      {"alpha just above the reference", false, 0xFF0000FF, 0xFFFFFFFF, 0x7F, 0xFFFFFFu},
      {"alpha at the reference", false, 0xFF0000FF, 0xFFFFFFFF, 0x80, 0x000000u},
      {"alpha above a low reference", false, 0xFF0000FF, 0xFFFFFFFF, 0x40, 0xFFFFFFu},
      {"alpha below a high reference", false, 0xFF0000FF, 0xFFFFFFFF, 0xC0, 0x000000u},
      {"factor after the test failed", false, 0xFF0000FF, 0xFFABCDEF, 0x00, 0xABCDEFu},
  };
  std::unique_ptr<IGfxEffect> effect = MakeEffect(*m_device, kPixelValuesEffect, "values.fx");
  ASSERT_NE(effect, nullptr);
  PMaterial white;
  white.diffuse = {1, 1, 1, 1};
  // Technique -1: the built-in stages.
  for (int technique = -1; technique < 2; ++technique) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    SceneStates(*m_device);
    // One unit of the scene is one pixel, y down from the top-left corner.
    m_device->SetTransform(PTransform::Projection,
                           MatrixOrthoOffCenterLH(0, float(kWidth), float(kHeight), 0, 1, 100));
    m_device->SetRenderState(PRenderState::CullMode, CULL_NONE);
    m_device->SetMaterial(white);
    m_device->SetTextureStageState(0, PTextureStageState::ColorArg1, TA_TFACTOR);
    m_device->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_SELECTARG1);
    m_device->SetTextureStageState(0, PTextureStageState::AlphaArg1, TA_DIFFUSE);
    // The squares are at depth 5, past the fog's end.
    m_device->SetRenderState(PRenderState::FogVertexMode, FOG_LINEAR);
    m_device->SetRenderState(PRenderState::FogStart, FloatToState(1.0f));
    m_device->SetRenderState(PRenderState::FogEnd, FloatToState(2.0f));
    m_device->SetRenderState(PRenderState::AlphaTestEnable, 1);
    m_device->SetRenderState(PRenderState::AlphaFunc, CMP_GREATER);
    uint32_t passes = 0;
    if (technique >= 0) {
      ASSERT_EQ(effect->SetTechnique(technique), kGfxOk);
      ASSERT_EQ(effect->Begin(&passes), kGfxOk);
      ASSERT_EQ(effect->BeginPass(0), kGfxOk);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      m_device->SetRenderState(PRenderState::FogEnable, c.fogged ? 1 : 0);
      m_device->SetRenderState(PRenderState::FogColor, c.fogColor);
      m_device->SetRenderState(PRenderState::TextureFactor, c.factor);
      m_device->SetRenderState(PRenderState::AlphaRef, c.alphaReference);
      m_device->SetTransform(PTransform::World,
                             MatrixTranslation(float(i % 8 * 8 + 4), float(i / 8 * 8 + 4), 0));
      DrawSquare(*m_device, 5.0f, 4.0f, 0x80FFFFFF);
    }
    if (technique >= 0) {
      EXPECT_EQ(effect->EndPass(), kGfxOk);
      EXPECT_EQ(effect->End(), kGfxOk);
    }
    m_device->EndScene();
    const auto pixels = Pixels();
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(Pixel(pixels, uint32_t(i % 8 * 8 + 4), uint32_t(i / 8 * 8 + 4)), cases[i].expected)
          << cases[i].what << ", technique " << technique;
    }
  }
}
