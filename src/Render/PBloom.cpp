#include "Render/PBloom.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"

namespace {

const char kSource[] = "Render\\Bloom";

// Four corners from the top right, drawn as a two-triangle strip, white.
std::array<CPScreenVertex, 4> Quad(float right, float bottom) {
  return {{
      {right, -0.5f, 1, 1, 0xFFFFFFFF, 1, 0},
      {right, bottom, 1, 1, 0xFFFFFFFF, 1, 1},
      {-0.5f, -0.5f, 1, 1, 0xFFFFFFFF, 0, 0},
      {-0.5f, bottom, 1, 1, 0xFFFFFFFF, 0, 1},
  }};
}

// The valid technique of the effect with the name; -1 without one.
int32_t TechniqueNamed(const IGfxEffect& effect, const char* name) {
  for (int32_t t = effect.FindNextValidTechnique(-1); t >= 0;
       t = effect.FindNextValidTechnique(t)) {
    if (effect.GetTechniqueName(uint32_t(t)) == name) {
      return t;
    }
  }
  return -1;
}

}  // namespace

CPCarForwardQuery CPBloom::s_carForward = nullptr;

CPBloom::CPBloom()
    : m_smallQuad(Quad(float(kTargetWidth) - 0.5f, float(kTargetHeight) - 0.5f)),
      m_screenQuad(Quad(1024 - 0.5f, 768 - 0.5f)) {}

CPBloom::~CPBloom() {
  Shutdown();
}

GfxResult CPBloom::Init(IGfxDevice* device) {
  m_device = device;
  if (!device) {
    return kGfxInvalidCall;
  }
  LoadEffect("bloom.fx", &m_bloomEffect, &m_bloomTextures);
  LoadEffect("bloom2.fx", &m_bloom2Effect, &m_bloom2Textures);
  LoadEffect("motion_blur.fx", &m_motionBlurEffect, &m_motionBlurTextures);
  LoadEffect("post_composite.fx", &m_compositeEffect, &m_compositeTextures);
  LoadEffect("post_trail_glow.fx", &m_trailGlowEffect, &m_trailGlowTextures);
  CreateTargets(device);
  return kGfxOk;
}

void CPBloom::LoadEffect(const char* file, CPSmartPtr<CPEffect>* effect,
                         std::vector<PEffectHandle>* textures) {
  textures->clear();
  CPEffectManager* effects = CPEffectManager::Instance();
  *effect = effects ? effects->GetEffect(file) : CPSmartPtr<CPEffect>();
  IGfxEffect* compiled = EffectOf(*effect);
  if (!compiled) {
    return;
  }
  for (uint32_t i = 0; i < compiled->GetParameterCount(); ++i) {
    const PEffectHandle handle = compiled->GetParameter(i);
    if (handle == kNoParameter) {
      break;
    }
    if (compiled->GetParameterType(handle) == PEffectParamType::Texture) {
      textures->push_back(handle);
    }
  }
}

void CPBloom::CreateTargets(IGfxDevice* device) {
  m_device = device;
  if (!device) {
    return;
  }
  const PPresentParameters& present = device->GetPresentParameters();
  m_screenQuad =
      Quad(float(present.backBufferWidth) - 0.5f, float(present.backBufferHeight) - 0.5f);
  for (auto* target : {&m_targetA, &m_targetB, &m_blurTexture, &m_mixTarget}) {
    const GfxResult hr = device->CreateRenderTarget(kTargetWidth, kTargetHeight, target);
    if (GfxFailed(hr)) {
      ReportDeviceError(kSource, __LINE__, hr);
    }
  }
  m_blurTextureFilled = false;
  m_pictureInBlurTexture = false;
  m_trailPending = false;
}

void CPBloom::ReleaseTargets() {
  if (m_device) {
    // Nothing may go on drawing into or sampling a target that is gone.
    m_device->SetRenderTarget(nullptr);
    m_device->SetTexture(0, nullptr);
  }
  m_targetA.reset();
  m_targetB.reset();
  m_blurTexture.reset();
  m_mixTarget.reset();
  m_blurTextureFilled = false;
  m_pictureInBlurTexture = false;
  m_trailPending = false;
}

void CPBloom::Shutdown() {
  ReleaseTargets();
  m_device = nullptr;
  m_bloomEffect = nullptr;
  m_bloom2Effect = nullptr;
  m_motionBlurEffect = nullptr;
  m_compositeEffect = nullptr;
  m_trailGlowEffect = nullptr;
  m_bloomTextures.clear();
  m_bloom2Textures.clear();
  m_motionBlurTextures.clear();
  m_compositeTextures.clear();
  m_trailGlowTextures.clear();
}

float CPBloom::GetSpeedRatio() {
  PVector4 forward;
  if (!s_carForward || !s_carForward(&forward)) {
    return 0.0f;
  }
  const float length =
      std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
  const float ratio = 0.04f * length;
  return ratio >= 0.0f ? std::min(ratio, 1.0f) : 0.0f;
}

float CPBloom::GetTrailShare(float speedRatio, float frameTime) {
  const float perSixtieth = std::clamp(0.45f * speedRatio, 0.0f, 1.0f);
  return std::pow(perSixtieth, std::max(frameTime, 1.0f / 60.0f) * 60.0f);
}

void CPBloom::BeginScreenStates() {
  IGfxDevice* d = m_device;
  d->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_MODULATE);
  d->SetRenderState(PRenderState::ZEnable, 0);
  d->SetRenderState(PRenderState::FogEnable, 0);
  d->SetRenderState(PRenderState::BlendOp, BLENDOP_ADD);
  d->SetRenderState(PRenderState::Lighting, 0);
  d->SetRenderState(PRenderState::ZWriteEnable, 0);
  for (uint32_t sampler = 0; sampler < 2; ++sampler) {
    d->SetSamplerState(sampler, PSamplerState::MinFilter, TEXF_LINEAR);
    d->SetSamplerState(sampler, PSamplerState::MagFilter, TEXF_LINEAR);
    d->SetSamplerState(sampler, PSamplerState::MipFilter, TEXF_LINEAR);
  }
  d->SetFVF(kScreenVertexFormat);
  d->SetSamplerState(0, PSamplerState::AddressU, TADDRESS_CLAMP);
  d->SetSamplerState(0, PSamplerState::AddressV, TADDRESS_CLAMP);
}

void CPBloom::EndScreenStates() {
  IGfxDevice* d = m_device;
  // The composite's texture is a target the next frame draws into.
  d->SetTexture(0, nullptr);
  d->SetSamplerState(0, PSamplerState::AddressU, TADDRESS_WRAP);
  d->SetSamplerState(0, PSamplerState::AddressV, TADDRESS_WRAP);
  d->SetRenderState(PRenderState::AlphaBlendEnable, 0);
  d->SetRenderState(PRenderState::ZEnable, 1);
  d->SetRenderState(PRenderState::FogEnable, 1);
  d->SetRenderState(PRenderState::Lighting, 1);
  d->SetRenderState(PRenderState::ZWriteEnable, 1);
  d->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_DISABLE);
  d->SetFVF(kVertexFormat);
  if (CPRender* render = GetRender()) {
    render->SetSamplerFilter();
  }
}

void CPBloom::DrawQuad(const std::array<CPScreenVertex, 4>& quad) {
  m_device->DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, quad.data(), sizeof(CPScreenVertex));
}

void CPBloom::DrawPasses(IGfxEffect& effect, uint32_t passes,
                         const std::array<CPScreenVertex, 4>& quad) {
  for (uint32_t pass = 0; pass < passes; ++pass) {
    if (GfxFailed(effect.BeginPass(pass))) {
      continue;
    }
    DrawQuad(quad);
    effect.EndPass();
  }
}

void CPBloom::DrawComposite(IGfxTexture* texture, const std::array<CPScreenVertex, 4>& quad) {
  IGfxEffect* effect = EffectOf(m_compositeEffect);
  uint32_t passes = 0;
  if (!effect || GfxFailed(effect->Begin(&passes))) {
    m_device->SetTexture(0, texture);
    DrawQuad(quad);
    return;
  }
  for (PEffectHandle handle : m_compositeTextures) {
    effect->SetTexture(handle, texture);
  }
  DrawPasses(*effect, passes, quad);
  for (PEffectHandle handle : m_compositeTextures) {
    effect->SetTexture(handle, nullptr);
  }
  effect->End();
}

IGfxTexture* CPBloom::RunPingPong(IGfxEffect& effect, const std::vector<PEffectHandle>& textures,
                                  IGfxTexture* source, IGfxTexture* first, IGfxTexture* second,
                                  bool withTrail) {
  const PEffectHandle mixed = withTrail ? effect.GetParameterByName("tex1") : kNoParameter;
  const PEffectHandle picture = withTrail ? effect.GetParameterByName("tex2") : kNoParameter;
  uint32_t passes = 0;
  if (GfxFailed(effect.Begin(&passes))) {
    return source;
  }
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // The two targets take turns; the source may be neither (the blur texture).
    IGfxTexture* destination = source == second ? first : second;
    m_device->SetRenderTarget(destination);
    for (PEffectHandle handle : textures) {
      effect.SetTexture(handle, source);
    }
    if (withTrail) {
      effect.SetTexture(mixed, m_mixTarget.get());
      effect.SetTexture(picture, m_blurTexture.get());
    }
    if (GfxFailed(effect.BeginPass(pass))) {
      continue;
    }
    DrawQuad(m_smallQuad);
    effect.EndPass();
    source = destination;
  }
  // Nothing stays bound to a target the next pass may draw into.
  for (PEffectHandle handle : textures) {
    effect.SetTexture(handle, nullptr);
  }
  effect.End();
  return source;
}

// Below this speed ratio (a car slower than 0.1 m/s, such as one resting on
// its springs) the trail's mix, at most the ratio, moves no 8-bit channel by
// a step: the pass is skipped.
constexpr float kStillSpeedRatio = 1.0f / 256.0f;

int32_t CPBloom::TrailMixTechnique() const {
  if (!m_mixTarget || !EffectOf(m_trailGlowEffect) || (!GetBloomEffect() && !GetBloom2Effect())) {
    return -1;
  }
  return TechniqueNamed(*GetMotionBlurEffect(), "trail_mix");
}

void CPBloom::RenderMotionBlur() {
  m_pictureInBlurTexture = false;
  IGfxEffect* effect = GetMotionBlurEffect();
  if (!m_device || g_Settings.blur == 0 || !effect || !m_targetA || !m_targetB || !m_blurTexture) {
    return;
  }
  const float speedRatio = GetSpeedRatio();
  if (speedRatio < kStillSpeedRatio) {
    // Nothing to lay over the picture; it only becomes the next frame's
    // previous one.
    m_device->StretchBackBuffer(m_blurTexture.get());
    m_blurTextureFilled = true;
    m_pictureInBlurTexture = true;
    return;
  }
  BeginScreenStates();
  m_device->StretchBackBuffer(m_targetA.get());
  // The bloom follows: the trail is laid over the small picture here, the
  // bloom starts from that mix, and the trail goes over the back buffer with
  // the glow in one full-screen pass, without a second copy of the back
  // buffer.
  const int32_t mixTechnique = TrailMixTechnique();
  const bool withGlow = mixTechnique >= 0;
  m_device->SetRenderTarget(withGlow ? m_mixTarget.get() : m_targetB.get());
  const int32_t technique = effect->GetCurrentTechnique();
  if (withGlow) {
    effect->SetTechnique(mixTechnique);
  }
  // The first frame after the targets were made has no earlier picture: it
  // blurs with itself.
  IGfxTexture* previous = m_blurTextureFilled ? m_blurTexture.get() : m_targetA.get();
  uint32_t passes = 0;
  if (!GfxFailed(effect->Begin(&passes))) {
    effect->SetTexture(effect->GetParameterByName("tex0"), m_targetA.get());
    effect->SetTexture(effect->GetParameterByName("tex1"), previous);
    effect->SetTexture(effect->GetParameterByName("tex2"), previous);
    effect->SetFloat(effect->GetParameterByName("SpeedRatio"), speedRatio);
    effect->SetInt(effect->GetParameterByName("Forward"), 1);
    // One value for the whole quad, worked out here rather than for every
    // pixel.
    effect->SetFloat(effect->GetParameterByName("TrailShare"),
                     GetTrailShare(speedRatio, g_FrameTime));
    DrawPasses(*effect, passes, m_smallQuad);
    effect->SetTexture(effect->GetParameterByName("tex0"), nullptr);
    effect->SetTexture(effect->GetParameterByName("tex1"), nullptr);
    effect->SetTexture(effect->GetParameterByName("tex2"), nullptr);
    effect->End();
  }
  if (withGlow) {
    effect->SetTechnique(technique);
    m_device->SetRenderTarget(nullptr);
    m_trailPending = true;
  } else {
    LayTrail();
  }
  // This frame's picture is the next frame's previous one; the old one is
  // free to take the next copy.
  std::swap(m_targetA, m_blurTexture);
  m_blurTextureFilled = true;
  EndScreenStates();
}

void CPBloom::LayTrail() {
  m_device->SetRenderTarget(nullptr);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 1);
  m_device->SetRenderState(PRenderState::SrcBlend, BLEND_SRCALPHA);
  m_device->SetRenderState(PRenderState::DestBlend, BLEND_INVSRCALPHA);
  DrawComposite(m_targetB.get(), m_screenQuad);
}

void CPBloom::LayGlow(IGfxTexture* glow) {
  m_device->SetRenderTarget(nullptr);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 1);
  m_device->SetRenderState(PRenderState::SrcBlend, BLEND_ONE);
  m_device->SetRenderState(PRenderState::DestBlend, BLEND_ONE);
  DrawComposite(glow, m_screenQuad);
}

void CPBloom::LayTrailAndGlow(IGfxTexture* glow) {
  IGfxEffect* effect = EffectOf(m_trailGlowEffect);
  uint32_t passes = 0;
  if (!effect || GfxFailed(effect->Begin(&passes))) {
    // The trail exists only in the mix: the glow alone.
    LayGlow(glow);
    return;
  }
  // Trail and glow are put together at the small size, so that the pass
  // over the whole screen reads one texture, as standing.
  IGfxTexture* together = glow == m_targetA.get() ? m_targetB.get() : m_targetA.get();
  m_device->SetRenderTarget(together);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 0);
  IGfxTexture* inputs[] = {m_mixTarget.get(), glow, m_blurTexture.get()};
  for (size_t i = 0; i < m_trailGlowTextures.size() && i < std::size(inputs); ++i) {
    effect->SetTexture(m_trailGlowTextures[i], inputs[i]);
  }
  DrawPasses(*effect, passes, m_smallQuad);
  for (PEffectHandle handle : m_trailGlowTextures) {
    effect->SetTexture(handle, nullptr);
  }
  effect->End();
  LayTrailWithGlow(together);
}

void CPBloom::LayTrailWithGlow(IGfxTexture* together) {
  m_device->SetRenderTarget(nullptr);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 1);
  // The trail comes premultiplied by its share, the glow adds.
  m_device->SetRenderState(PRenderState::SrcBlend, BLEND_ONE);
  m_device->SetRenderState(PRenderState::DestBlend, BLEND_INVSRCALPHA);
  DrawComposite(together, m_screenQuad);
}

void CPBloom::RenderBloom() {
  IGfxEffect* first = GetBloomEffect();
  IGfxEffect* second = GetBloom2Effect();
  const bool pictureInBlurTexture = m_pictureInBlurTexture;
  const bool trailPending = m_trailPending;
  m_pictureInBlurTexture = false;
  m_trailPending = false;
  if (!m_device || (!first && !second) || !m_targetA || !m_targetB) {
    return;
  }
  BeginScreenStates();
  IGfxTexture* source = m_blurTexture.get();
  // While the car moves, the passes start from the mix, which is kept for
  // the trail; the current small picture waits in the blur texture.
  if (trailPending) {
    source = m_mixTarget.get();
  } else if (!pictureInBlurTexture || !source) {
    // Standing, the motion blur left the back buffer as it was and its copy
    // in the blur texture: the bloom reads that copy rather than making the
    // same one again.
    m_device->StretchBackBuffer(m_targetA.get());
    source = m_targetA.get();
  }
  if (first) {
    source = RunPingPong(*first, m_bloomTextures, source, m_targetA.get(), m_targetB.get());
  }
  // The second step may add the trail itself: a small pass fewer.
  const int32_t columnsTrail =
      trailPending && second ? TechniqueNamed(*second, "columns_trail") : -1;
  if (columnsTrail >= 0) {
    const int32_t technique = second->GetCurrentTechnique();
    second->SetTechnique(columnsTrail);
    IGfxTexture* together =
        RunPingPong(*second, m_bloom2Textures, source, m_targetA.get(), m_targetB.get(), true);
    second->SetTechnique(technique);
    if (together != source) {
      LayTrailWithGlow(together);
    } else if (first) {
      // No pass ran: what the first step drew is glow alone (the mix itself
      // is no glow to add).
      LayGlow(source);
    }
  } else {
    if (second) {
      source = RunPingPong(*second, m_bloom2Textures, source, m_targetA.get(), m_targetB.get());
    }
    if (trailPending) {
      LayTrailAndGlow(source);
    } else {
      LayGlow(source);
    }
  }
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 0);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 1);
  m_device->SetRenderState(PRenderState::SrcBlend, BLEND_SRCALPHA);
  m_device->SetRenderState(PRenderState::DestBlend, BLEND_INVSRCALPHA);
  EndScreenStates();
}
