/*
 * Exercises the null graphics device, which keeps render, texture-stage and sampler state, checks
 * call arguments and can record calls, locks and draws for inspection, together with effects
 * created on it. The helpers at the top build a windowed 320x240 device setup, parse effect text,
 * create an effect with its first valid technique selected, and make a one-pixel texture. Device
 * tests cover defaults, range checks, buffer locking, unbinding of destroyed resources and draw
 * recording, including that switching recording off changes no answer. Effect tests cover state
 * restored by End, texture stages bound from parameter names, values shared through a pool and
 * techniques that fail to compile being skipped.
 */
#include "platform/gfx/NullDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/EffectFile.h"
#include "platform/gfx/Image.h"

namespace {

PPresentParameters Windowed() {
  PPresentParameters parameters;
  parameters.backBufferWidth = 320;
  parameters.backBufferHeight = 240;
  parameters.windowed = true;
  parameters.enableAutoDepthStencil = true;
  return parameters;
}

PEffectDesc ParseOrDie(const char* text) {
  PEffectDesc desc;
  std::string error;
  // Failure is reported only through EXPECT, so the test goes on and the description is returned
  // whatever the parse did.
  EXPECT_TRUE(ParseEffect(text, std::strlen(text), &desc, &error)) << error;
  return desc;
}

std::unique_ptr<IGfxEffect> Create(CNullDevice& device, const char* text,
                                   IGfxEffectPool* pool = nullptr) {
  std::unique_ptr<IGfxEffect> effect;
  std::string errors;
  // Also an EXPECT rather than an ASSERT, so on failure the returned pointer may be null and the
  // calling test still continues.
  EXPECT_EQ(device.CreateEffect(ParseOrDie(text), "test.fx", pool, &effect, &errors), kGfxOk)
      << errors;
  if (effect) {
    // Passing -1 starts the search before index 0, so this selects the first technique that
    // compiled.
    effect->SetTechnique(effect->FindNextValidTechnique(-1));
  }
  return effect;
}

std::unique_ptr<IGfxTexture> Texture(CNullDevice& device) {
  PImage image;
  image.levelCount = 1;
  // One level of 1x1 pixels holding four bytes.
  image.levels.push_back({1, 1, {1, 2, 3, 4}});
  std::unique_ptr<IGfxTexture> texture;
  EXPECT_EQ(device.CreateTexture(image, &texture), kGfxOk);
  return texture;
}

}  // namespace

TEST(NullDevice, StartsWithTheDeviceDefaults) {
  CNullDevice device(Windowed());
  // ZEnable starts at 1 because Windowed() turns auto depth stencil on; the last check shows it
  // starts at 0 when that is off.
  EXPECT_EQ(device.GetRenderState(PRenderState::ZEnable), 1u);
  EXPECT_EQ(device.GetRenderState(PRenderState::CullMode), CULL_CCW);
  EXPECT_EQ(device.GetRenderState(PRenderState::Lighting), 1u);
  EXPECT_EQ(device.GetRenderState(PRenderState::SrcBlend), BLEND_ONE);
  // FogEnd is kept as raw state bits, so it is read back through StateToFloat.
  EXPECT_EQ(StateToFloat(device.GetRenderState(PRenderState::FogEnd)), 1.0f);
  EXPECT_EQ(device.GetTextureStageState(0, PTextureStageState::ColorOp), TOP_MODULATE);
  // Stage 0 modulates while stage 1 starts disabled; sampler 3 shows the sampler defaults hold
  // past stage 0.
  EXPECT_EQ(device.GetTextureStageState(1, PTextureStageState::ColorOp), TOP_DISABLE);
  EXPECT_EQ(device.GetSamplerState(3, PSamplerState::AddressU), TADDRESS_WRAP);
  PPresentParameters noDepth = Windowed();
  noDepth.enableAutoDepthStencil = false;
  EXPECT_EQ(CNullDevice(noDepth).GetRenderState(PRenderState::ZEnable), 0u);
}

TEST(NullDevice, RefusesOutOfRangeStatesAndLocks) {
  CNullDevice device(Windowed());
  // Stage and sampler index 8 and light index kMaxLights are each rejected as out of range.
  EXPECT_EQ(device.SetTextureStageState(8, PTextureStageState::ColorOp, 1), kGfxInvalidCall);
  EXPECT_EQ(device.SetSamplerState(8, PSamplerState::AddressU, 1), kGfxInvalidCall);
  EXPECT_EQ(device.SetLight(kMaxLights, PLight()), kGfxInvalidCall);
  EXPECT_EQ(device.LightEnable(kMaxLights, true), kGfxInvalidCall);

  std::unique_ptr<IGfxVertexBuffer> buffer;
  ASSERT_EQ(device.CreateVertexBuffer(96, 0, 0x2D2, &buffer), kGfxOk);
  void* data = nullptr;
  // 90 + 16 = 106 runs past the 96-byte buffer, so the lock is refused; 48 + 48 = 96 ends exactly
  // at its end and is accepted.
  EXPECT_EQ(buffer->Lock(90, 16, &data, 0), kGfxInvalidCall);
  EXPECT_EQ(buffer->Lock(48, 48, &data, 0), kGfxOk);
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), kGfxInvalidCall);  // already locked
  EXPECT_EQ(buffer->Unlock(), kGfxOk);
  // A second Unlock with no lock open is refused, and a zero-size buffer cannot be created.
  EXPECT_EQ(buffer->Unlock(), kGfxInvalidCall);
  EXPECT_EQ(device.CreateVertexBuffer(0, 0, 0x2D2, &buffer), kGfxInvalidCall);
}

TEST(NullDevice, DestroyedResourcesAreUnbound) {
  CNullDevice device(Windowed());
  auto texture = Texture(device);
  std::unique_ptr<IGfxVertexBuffer> buffer;
  ASSERT_EQ(device.CreateVertexBuffer(48, 0, 0x2D2, &buffer), kGfxOk);
  device.SetTexture(2, texture.get());
  device.SetStreamSource(buffer.get(), 0, 48);
  // Both the texture and the vertex buffer count as live while their owners hold them.
  EXPECT_EQ(device.LiveResourceCount(), 2u);
  texture.reset();
  buffer.reset();
  // Destroying each resource through its unique_ptr removes it from the texture slot and the
  // stream it was bound to, so the device keeps no pointer to either.
  EXPECT_EQ(device.GetTexture(2), nullptr);
  EXPECT_EQ(device.GetState().stream, nullptr);
  EXPECT_EQ(device.LiveResourceCount(), 0u);
}

TEST(NullDevice, RecordsDrawsWithTheirStateAndVertices) {
  CNullDevice device(Windowed());
  const float vertices[3][7] = {};
  // Outside BeginScene/EndScene the draw is refused.
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleList, 1, vertices, 28), kGfxInvalidCall)
      << "draws need a scene";
  device.BeginScene();
  device.SetRenderState(PRenderState::ZWriteEnable, 0);
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleStrip, 1, vertices, 28), kGfxOk);
  device.EndScene();
  ASSERT_EQ(device.Draws().size(), 1u);
  // One strip primitive takes three vertices of 28 bytes (seven floats), so 84 bytes are copied
  // into the record.
  EXPECT_EQ(device.Draws()[0].vertices.size(), 3u * 28);
  // Each record keeps a snapshot of the state at the time of the draw, so the ZWriteEnable set
  // just before shows up as 0.
  EXPECT_EQ(device.Draws()[0].state.renderStates[uint32_t(PRenderState::ZWriteEnable)], 0u);
  // The call log holds one text line per call, naming the state by number followed by its value.
  EXPECT_GE(device.FindCall("SetRenderState 14 0"), 0);
}

TEST(NullDevice, EveryDrawAnswersTheSameWithAndWithoutItsRecord) {
  struct Case {
    const char* name;
    bool buffers;
    bool inScene;
    int kind;  // 0: indexed, 1: from the stream, 2: from user memory
    uint32_t startIndex;
    bool vertices;
  };
  // Each case covers one way a draw can pass or fail validation: missing buffers, no open scene, a
  // start index past the index data, or no user vertices.
  const Case cases[] = {
      {"indexed", true, true, 0, 0, true},
      {"indexed past the indices", true, true, 0, 4, true},
      {"indexed without buffers", false, true, 0, 0, true},
      {"indexed outside a scene", true, false, 0, 0, true},
      {"from the stream", true, true, 1, 0, true},
      {"from no stream", false, true, 1, 0, true},
      {"from user memory", true, true, 2, 0, true},
      {"from no user memory", true, true, 2, 0, false},
      {"from user memory outside a scene", true, false, 2, 0, true},
  };
  const float vertices[3][7] = {};
  for (const Case& c : cases) {
    GfxResult answers[2];
    // Each case runs on a fresh device once with recording on and once off, and only the answers
    // are compared, so recording must never change what a draw returns.
    for (const bool recording : {true, false}) {
      CNullDevice device(Windowed());
      device.SetRecording(recording);
      std::unique_ptr<IGfxVertexBuffer> stream;
      std::unique_ptr<IGfxIndexBuffer> indices;
      ASSERT_EQ(device.CreateVertexBuffer(96, 0, 0x2D2, &stream), kGfxOk);
      ASSERT_EQ(device.CreateIndexBuffer(12, 0, &indices), kGfxOk);
      if (c.buffers) {
        device.SetStreamSource(stream.get(), 0, 28);
        device.SetIndices(indices.get());
      }
      if (c.inScene) {
        device.BeginScene();
      }
      GfxResult& answer = answers[recording ? 0 : 1];
      switch (c.kind) {
        case 0:
          // Three vertices starting at c.startIndex in a 12-byte index buffer; the test only
          // requires both runs to agree, not any particular answer.
          answer = device.DrawIndexedPrimitive(PPrimitive::TriangleList, 0, 0, 3, c.startIndex, 1);
          break;
        case 1:
          answer = device.DrawPrimitive(PPrimitive::TriangleList, 0, 1);
          break;
        default:
          answer = device.DrawPrimitiveUP(PPrimitive::TriangleList, 1,
                                          c.vertices ? vertices : nullptr, 28);
          // A user-memory draw given vertices leaves no stream bound afterwards, even when refused
          // outside a scene, while one given no vertices leaves the bound stream in place.
          EXPECT_EQ(device.GetState().stream == nullptr, c.vertices) << c.name;
          break;
      }
      // A draw is stored only when recording is on and the call succeeded.
      EXPECT_EQ(device.Draws().size(), recording && answer == kGfxOk ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(answers[0], answers[1]) << c.name;
  }
}

TEST(NullDevice, WithoutItsRecordKeepsTheStateAndAnswersAsBefore) {
  CNullDevice device(Windowed());
  // With recording off from the start, the same validation and state changes as in the recorded
  // tests must still happen.
  device.SetRecording(false);
  std::unique_ptr<IGfxVertexBuffer> buffer;
  ASSERT_EQ(device.CreateVertexBuffer(96, 0, 0x2D2, &buffer), kGfxOk);
  void* data = nullptr;
  EXPECT_EQ(buffer->Lock(90, 16, &data, 0), kGfxInvalidCall);
  ASSERT_EQ(buffer->Lock(0, 48, &data, 0), kGfxOk);
  // UnlockWritten closes the lock and tells the buffer how many bytes were written, here all 48
  // locked.
  EXPECT_EQ(buffer->UnlockWritten(48), kGfxOk);
  const float vertices[3][7] = {};
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleList, 1, vertices, 28), kGfxInvalidCall)
      << "draws need a scene";
  device.BeginScene();
  device.SetRenderState(PRenderState::ZWriteEnable, 0);
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleStrip, 1, vertices, 28), kGfxOk);
  device.EndScene();
  EXPECT_EQ(device.GetRenderState(PRenderState::ZWriteEnable), 0u);
  // None of the three logs gains an entry while recording is off.
  EXPECT_TRUE(device.Calls().empty());
  EXPECT_TRUE(device.Draws().empty());
  EXPECT_TRUE(device.Locks().empty());

  // Turning recording back on logs only what happens from then, so exactly one lock appears, with
  // its 48 written bytes.
  device.SetRecording(true);
  ASSERT_EQ(buffer->Lock(0, 48, &data, 0), kGfxOk);
  EXPECT_EQ(buffer->UnlockWritten(48), kGfxOk);
  device.BeginScene();
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleStrip, 1, vertices, 28), kGfxOk);
  device.EndScene();
  ASSERT_EQ(device.Locks().size(), 1u);
  EXPECT_EQ(device.Locks()[0].written, 48u);
  EXPECT_EQ(device.Draws().size(), 1u);
  EXPECT_GE(device.FindCall("BeginScene"), 0);
}

TEST(GfxEffect, EndPutsBackWhatThePassesChanged) {
  CNullDevice device(Windowed());
  // The pass turns depth writes off and blending on, changes stage 0 and sampler 1, and binds tex1
  // to stage 1 over the texture already set there.
  auto effect = Create(device, R"(parameter texture tex1
technique t
  pass p
    zwriteenable false
    alphablendenable true
    stage 0 colorop selectarg2
    sampler 1 addressu clamp
)");
  auto texture = Texture(device);
  auto other = Texture(device);
  device.SetTexture(1, other.get());
  // The number in the parameter name tex1 makes it bind to stage 1 during the pass.
  ASSERT_EQ(effect->SetTexture(effect->GetParameterByName("tex1"), texture.get()), kGfxOk);
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);
  ASSERT_EQ(passes, 1u);
  ASSERT_EQ(effect->BeginPass(0), kGfxOk);
  EXPECT_EQ(device.GetRenderState(PRenderState::ZWriteEnable), 0u);
  EXPECT_EQ(device.GetRenderState(PRenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(device.GetTextureStageState(0, PTextureStageState::ColorOp), TOP_SELECTARG2);
  EXPECT_EQ(device.GetSamplerState(1, PSamplerState::AddressU), TADDRESS_CLAMP);
  EXPECT_EQ(device.GetTexture(1), texture.get());
  // A state set by hand inside the pass is put back too.
  device.SetRenderState(PRenderState::FogEnable, 1);
  EXPECT_EQ(effect->BeginPass(0), kGfxInvalidCall) << "a pass is already open";
  effect->EndPass();
  effect->End();
  // End puts back the values from before Begin, including FogEnable set by hand, the earlier
  // stage-1 texture, and no active effect.
  EXPECT_EQ(device.GetRenderState(PRenderState::ZWriteEnable), 1u);
  EXPECT_EQ(device.GetRenderState(PRenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(device.GetRenderState(PRenderState::FogEnable), 0u);
  EXPECT_EQ(device.GetTextureStageState(0, PTextureStageState::ColorOp), TOP_MODULATE);
  EXPECT_EQ(device.GetSamplerState(1, PSamplerState::AddressU), TADDRESS_WRAP);
  EXPECT_EQ(device.GetTexture(1), other.get());
  EXPECT_EQ(device.GetActiveEffect(), nullptr);
}

TEST(GfxEffect, TextureParametersBindTheirStageDuringPasses) {
  CNullDevice device(Windowed());
  auto effect = Create(device,
                       "parameter texture tex0\nparameter texture tex2\n"
                       "parameter texture detail\ntechnique t\npass p\n");
  // Only parameters declared in the text exist; tex1 was never declared.
  EXPECT_NE(effect->GetParameterByName("tex0"), kNoParameter);
  EXPECT_EQ(effect->GetParameterByName("tex1"), kNoParameter);
  EXPECT_NE(effect->GetParameterByName("tex2"), kNoParameter);
  auto a = Texture(device);
  auto b = Texture(device);
  effect->SetTexture(effect->GetParameterByName("tex2"), a.get());
  uint32_t passes = 0;
  effect->Begin(&passes);
  effect->BeginPass(0);
  EXPECT_EQ(device.GetTexture(2), a.get());
  effect->SetTexture(effect->GetParameterByName("tex2"), b.get());
  // While a pass is open, SetTexture binds the new texture to its stage at once.
  EXPECT_EQ(device.GetTexture(2), b.get()) << "changes inside a pass reach the device";
  // detail carries no stage number, so setting it binds no stage.
  effect->SetTexture(effect->GetParameterByName("detail"), a.get());
  for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    EXPECT_NE(device.GetTexture(stage), a.get()) << "a texture without a stage number";
  }
  effect->EndPass();
  effect->End();
  // Stage 2 was empty before Begin, so End leaves it empty again.
  EXPECT_EQ(device.GetTexture(2), nullptr);
  // Type checks.
  EXPECT_EQ(effect->SetFloat(effect->GetParameterByName("tex0"), 1.0f), kGfxInvalidCall);
  EXPECT_EQ(effect->SetTexture(kNoParameter, a.get()), kGfxInvalidCall);
}

TEST(GfxEffect, PooledEffectsShareTheSceneValues) {
  CNullDevice device(Windowed());
  std::unique_ptr<IGfxEffectPool> pool = CreateEffectPool();
  auto first = Create(device, "technique t\npass p\n", pool.get());
  // The second effect declares g_vLight itself, yet still reads the value set through the first
  // one in the same pool.
  auto second =
      Create(device, "parameter float4 g_vLight 0 0 0 0\ntechnique t\npass p\n", pool.get());
  auto alone = Create(device, "technique t\npass p\n");
  // Effects created with the pool get these scene parameters without declaring them; an effect
  // created without a pool has none of them.
  for (const char* name : {"g_mViewInv", "g_vLight", "g_vLightColor", "g_mWorldViewProjection",
                           "g_mWorldView", "g_vAmbient", "g_vCameraPos"}) {
    EXPECT_NE(first->GetParameterByName(name), kNoParameter) << name;
    EXPECT_EQ(alone->GetParameterByName(name), kNoParameter) << name;
  }
  ASSERT_EQ(first->SetVector(first->GetParameterByName("g_vLight"), PVector4(1, 2, 3, 1)), kGfxOk);
  PVector4 seen;
  ASSERT_EQ(second->GetVector(second->GetParameterByName("g_vLight"), &seen), kGfxOk);
  EXPECT_EQ(seen, PVector4(1, 2, 3, 1));
  PMatrix identity;
  // g_mViewInv starts with 1 in the checked diagonal entry, as an identity matrix would.
  ASSERT_EQ(second->GetMatrix(second->GetParameterByName("g_mViewInv"), &identity), kGfxOk);
  EXPECT_EQ(identity.m[2][2], 1.0f);
}

TEST(GfxEffect, TechniquesThatDoNotCompileAreSkipped) {
  CNullDevice device(Windowed());
  // Technique a uses a fragment shader holding an #error, b a shader that compiles, and c no
  // shader at all.
  const char* text = R"(glsl fragment broken
#error not for this device
end
glsl fragment fine
void main() {}
end
technique a
  pass p
    fragment broken
technique b
  pass p
    fragment fine
technique c
  pass p
)";
  std::unique_ptr<IGfxEffect> effect;
  std::string errors;
  // Creation still succeeds while some technique compiles, and the failure of a is written to
  // errors.
  ASSERT_EQ(device.CreateEffect(ParseOrDie(text), "fx", nullptr, &effect, &errors), kGfxOk);
  EXPECT_NE(errors.find("technique 'a'"), std::string::npos) << errors;
  // The search skips a, gives b then c, and -1 once no valid technique is left.
  EXPECT_EQ(effect->FindNextValidTechnique(-1), 1);
  EXPECT_EQ(effect->FindNextValidTechnique(1), 2);
  EXPECT_EQ(effect->FindNextValidTechnique(2), -1);
  // A technique that failed cannot be selected, and Begin needs a technique chosen first.
  EXPECT_EQ(effect->SetTechnique(0), kGfxInvalidCall);
  uint32_t passes = 0;
  EXPECT_EQ(effect->Begin(&passes), kGfxInvalidCall) << "no technique chosen yet";

  // Here the only technique uses a failing vertex shader, so creation fails as a whole.
  const char* none = "glsl vertex v\n#error\nend\ntechnique a\npass p\nvertex v\n";
  EXPECT_EQ(device.CreateEffect(ParseOrDie(none), "fx", nullptr, &effect, &errors),
            kGfxCompileFailed);
  // On failure the output pointer is cleared even though it held the earlier effect.
  EXPECT_EQ(effect, nullptr);
}
