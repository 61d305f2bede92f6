// The 3-D scene the GL device tests draw: a camera at the origin looking
// along +z, and squares facing it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/gfx/EffectFile.h"
#include "platform/gfx/GfxDevice.h"

// Private to each test file that includes it.
namespace {

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(Vertex) == 48);
constexpr uint32_t kVertexFvf = 0x2D2;

// A square of the 3-D scene at depth z facing the camera, half-size s.
inline void DrawSquare(IGfxDevice& device, float z, float s, uint32_t color,
                       bool clockwise = true) {
  Vertex v[3] = {
      {-s, s, z, 0, 0, -1, color, 0, 0, 0, 0, 0},
      {s, s, z, 0, 0, -1, color, 0, 0, 0, 0, 0},
      {-s, -s, z, 0, 0, -1, color, 0, 0, 0, 0, 0},
  };
  Vertex w[3] = {v[1], {s, -s, z, 0, 0, -1, color, 0, 0, 0, 0, 0}, v[2]};
  if (!clockwise) {
    std::swap(v[1], v[2]);
    std::swap(w[1], w[2]);
  }
  device.SetFVF(kVertexFvf);
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleList, 1, v, sizeof(Vertex)), kGfxOk);
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleList, 1, w, sizeof(Vertex)), kGfxOk);
}

inline void SceneStates(IGfxDevice& device) {
  device.SetTransform(PTransform::World, PMatrix());
  device.SetTransform(PTransform::View, PMatrix());
  device.SetTransform(PTransform::Projection,
                      MatrixPerspectiveFovLH(1.0f, float(64) / 48, 1.0f, 100.0f));
  device.SetRenderState(PRenderState::Lighting, 0);
  device.SetTextureStageState(0, PTextureStageState::ColorOp, TOP_SELECTARG1);
  device.SetTextureStageState(0, PTextureStageState::ColorArg1, TA_DIFFUSE);
}

// An effect whose vertex stage calls the lighting itself: its program reads
// every switch and the number of lights of each kind from the blocks.
constexpr const char* kOwnLightingEffect = R"(glsl vertex lights
void main() {
  vec4 position = vec4(mud_Position.xyz, 1.0);
  vec4 specular;
  mud_Lighting((mud_WorldView * position).xyz, mat3(mud_NormalMatrix) * mud_Normal, mud_Diffuse,
               mud_Specular, mud_vDiffuse, specular);
  gl_Position = mud_WorldViewProjection * position;
}
end
technique t
  pass p0
    vertex lights
)";

// An effect made from its text with its first technique chosen; null, with
// the failure reported, where it does not parse or build.
inline std::unique_ptr<IGfxEffect> MakeEffect(IGfxDevice& device, const char* text,
                                              const char* name) {
  PEffectDesc desc;
  std::string error;
  std::unique_ptr<IGfxEffect> effect;
  if (!ParseEffect(text, std::strlen(text), &desc, &error)) {
    ADD_FAILURE() << error;
    return effect;
  }
  std::string messages;
  if (device.CreateEffect(desc, name, nullptr, &effect, &messages) != kGfxOk || !effect ||
      effect->SetTechnique(0) != kGfxOk) {
    ADD_FAILURE() << name << ": " << messages;
    effect.reset();
  }
  return effect;
}

}  // namespace
