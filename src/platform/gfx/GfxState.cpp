/*
 * Keeps the Direct3D-style device state that the back ends share. PGfxState::SetDefaults fills its
 * starting values, and CGfxDeviceBase setters write into m_state and set dirty bits naming the
 * group that changed. Every setter reports itself through OnCall before checking its arguments, so
 * rejected calls are reported too. Out-of-range indices return kGfxInvalidCall from setters and 0,
 * null or a default object from getters. A shared link object points back to the device and is
 * cleared on destruction. ForgetResource drops pointers to a resource that is going away.
 */
#include "platform/gfx/GfxState.h"

namespace {

// Indexes by the enum's value with no bounds check, so it suits only valid states.
void SetRs(PGfxState& s, PRenderState state, uint32_t value) {
  s.renderStates[static_cast<uint32_t>(state)] = value;
}

}  // namespace

void PGfxState::SetDefaults(bool depthBuffer) {
  *this = PGfxState();
  // The depth test is on only when the device has a depth buffer.
  SetRs(*this, PRenderState::ZEnable, depthBuffer ? 1 : 0);
  SetRs(*this, PRenderState::FillMode, FILL_SOLID);
  SetRs(*this, PRenderState::ShadeMode, 2);
  SetRs(*this, PRenderState::ZWriteEnable, 1);
  SetRs(*this, PRenderState::LastPixel, 1);
  SetRs(*this, PRenderState::SrcBlend, BLEND_ONE);
  SetRs(*this, PRenderState::DestBlend, BLEND_ZERO);
  SetRs(*this, PRenderState::CullMode, CULL_CCW);
  SetRs(*this, PRenderState::ZFunc, CMP_LESSEQUAL);
  SetRs(*this, PRenderState::AlphaFunc, CMP_ALWAYS);
  // Float states are stored as their bit pattern through FloatToState.
  SetRs(*this, PRenderState::FogEnd, FloatToState(1.0f));
  SetRs(*this, PRenderState::FogDensity, FloatToState(1.0f));
  SetRs(*this, PRenderState::TextureFactor, 0xFFFFFFFFu);
  SetRs(*this, PRenderState::Clipping, 1);
  SetRs(*this, PRenderState::Lighting, 1);
  SetRs(*this, PRenderState::ColorVertex, 1);
  SetRs(*this, PRenderState::LocalViewer, 1);
  SetRs(*this, PRenderState::DiffuseMaterialSource, MCS_COLOR1);
  SetRs(*this, PRenderState::SpecularMaterialSource, MCS_COLOR2);
  SetRs(*this, PRenderState::MultisampleAntialias, 1);
  SetRs(*this, PRenderState::ColorWriteEnable, 0xF);
  SetRs(*this, PRenderState::BlendOp, BLENDOP_ADD);
  // Only stage 0 is active: it modulates texture by current colour and takes alpha from the
  // texture. Stage n reads texture-coordinate set n.
  for (uint32_t stage = 0; stage < kMaxTextureStages; ++stage) {
    auto& st = stageStates[stage];
    st[static_cast<uint32_t>(PTextureStageState::ColorOp)] =
        stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    st[static_cast<uint32_t>(PTextureStageState::ColorArg1)] = TA_TEXTURE;
    st[static_cast<uint32_t>(PTextureStageState::ColorArg2)] = TA_CURRENT;
    st[static_cast<uint32_t>(PTextureStageState::AlphaOp)] =
        stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    st[static_cast<uint32_t>(PTextureStageState::AlphaArg1)] = TA_TEXTURE;
    st[static_cast<uint32_t>(PTextureStageState::AlphaArg2)] = TA_CURRENT;
    st[static_cast<uint32_t>(PTextureStageState::TexCoordIndex)] = stage;
    auto& sm = samplerStates[stage];
    sm[static_cast<uint32_t>(PSamplerState::AddressU)] = TADDRESS_WRAP;
    sm[static_cast<uint32_t>(PSamplerState::AddressV)] = TADDRESS_WRAP;
    sm[static_cast<uint32_t>(PSamplerState::AddressW)] = TADDRESS_WRAP;
    sm[static_cast<uint32_t>(PSamplerState::MagFilter)] = TEXF_POINT;
    sm[static_cast<uint32_t>(PSamplerState::MinFilter)] = TEXF_POINT;
    sm[static_cast<uint32_t>(PSamplerState::MipFilter)] = TEXF_NONE;
    sm[static_cast<uint32_t>(PSamplerState::MaxAnisotropy)] = 1;
  }
}

// The link is created with the device and holds a raw back pointer.
CGfxDeviceBase::CGfxDeviceBase() : m_link(std::make_shared<PGfxDeviceLink>()) {
  m_link->device = this;
}

CGfxDeviceBase::~CGfxDeviceBase() {
  // Nulling the pointer lets anyone still holding the shared link see that the device is gone.
  m_link->device = nullptr;
}

GfxResult CGfxDeviceBase::SetTransform(PTransform type, const PMatrix& matrix) {
  // The call is reported before validation, so an invalid transform type is recorded as well.
  OnCall("SetTransform", static_cast<uint32_t>(type));
  switch (type) {
    case PTransform::World:
      m_state.world = matrix;
      break;
    case PTransform::View:
      m_state.view = matrix;
      break;
    case PTransform::Projection:
      m_state.projection = matrix;
      break;
    default:
      // A rejected call leaves the state and dirty bits untouched.
      return kGfxInvalidCall;
  }
  m_dirty |= DIRTY_TRANSFORM;
  return kGfxOk;
}

PMatrix CGfxDeviceBase::GetTransform(PTransform type) const {
  switch (type) {
    case PTransform::World:
      return m_state.world;
    case PTransform::View:
      return m_state.view;
    case PTransform::Projection:
      return m_state.projection;
  }
  // Reached only for a PTransform value outside the three handled cases; it returns a default
  // matrix.
  return PMatrix();
}

GfxResult CGfxDeviceBase::SetRenderState(PRenderState state, uint32_t value) {
  const uint32_t index = static_cast<uint32_t>(state);
  OnCall("SetRenderState", index, value);
  // The bounds check guards the fixed-size renderStates array.
  if (index >= kRenderStateCount) {
    return kGfxInvalidCall;
  }
  m_state.renderStates[index] = value;
  m_dirty |= DIRTY_RENDERSTATE;
  return kGfxOk;
}

uint32_t CGfxDeviceBase::GetRenderState(PRenderState state) const {
  const uint32_t index = static_cast<uint32_t>(state);
  return index < kRenderStateCount ? m_state.renderStates[index] : 0;
}

GfxResult CGfxDeviceBase::SetTextureStageState(uint32_t stage, PTextureStageState state,
                                               uint32_t value) {
  const uint32_t index = static_cast<uint32_t>(state);
  OnCall("SetTextureStageState", stage, index, value);
  // Both the stage and the state index are checked, because the arrays are sized by
  // kMaxTextureStages and kTextureStageStateCount.
  if (stage >= kMaxTextureStages || index >= kTextureStageStateCount) {
    return kGfxInvalidCall;
  }
  m_state.stageStates[stage][index] = value;
  m_dirty |= DIRTY_STAGE;
  return kGfxOk;
}

uint32_t CGfxDeviceBase::GetTextureStageState(uint32_t stage, PTextureStageState state) const {
  const uint32_t index = static_cast<uint32_t>(state);
  if (stage >= kMaxTextureStages || index >= kTextureStageStateCount) {
    return 0;
  }
  return m_state.stageStates[stage][index];
}

GfxResult CGfxDeviceBase::SetSamplerState(uint32_t sampler, PSamplerState state, uint32_t value) {
  const uint32_t index = static_cast<uint32_t>(state);
  OnCall("SetSamplerState", sampler, index, value);
  // Samplers share the stage count as their bound.
  if (sampler >= kMaxTextureStages || index >= kSamplerStateCount) {
    return kGfxInvalidCall;
  }
  m_state.samplerStates[sampler][index] = value;
  m_dirty |= DIRTY_SAMPLER;
  return kGfxOk;
}

uint32_t CGfxDeviceBase::GetSamplerState(uint32_t sampler, PSamplerState state) const {
  const uint32_t index = static_cast<uint32_t>(state);
  if (sampler >= kMaxTextureStages || index >= kSamplerStateCount) {
    return 0;
  }
  return m_state.samplerStates[sampler][index];
}

GfxResult CGfxDeviceBase::SetMaterial(const PMaterial& material) {
  OnCall("SetMaterial");
  m_state.material = material;
  m_dirty |= DIRTY_MATERIAL;
  return kGfxOk;
}

GfxResult CGfxDeviceBase::SetLight(uint32_t index, const PLight& light) {
  OnCall("SetLight", index, light.type);
  if (index >= kMaxLights) {
    return kGfxInvalidCall;
  }
  m_state.lights[index] = light;
  m_dirty |= DIRTY_LIGHT;
  return kGfxOk;
}

GfxResult CGfxDeviceBase::LightEnable(uint32_t index, bool enable) {
  OnCall("LightEnable", index, enable ? 1 : 0);
  if (index >= kMaxLights) {
    return kGfxInvalidCall;
  }
  m_state.lightEnabled[index] = enable;
  m_dirty |= DIRTY_LIGHT;
  return kGfxOk;
}

const PLight& CGfxDeviceBase::GetLight(uint32_t index) const {
  // Out-of-range indices get a default-constructed light, so callers always receive a reference.
  static const PLight none;
  return index < kMaxLights ? m_state.lights[index] : none;
}

bool CGfxDeviceBase::IsLightEnabled(uint32_t index) const {
  return index < kMaxLights && m_state.lightEnabled[index];
}

GfxResult CGfxDeviceBase::SetTexture(uint32_t stage, IGfxTexture* texture) {
  OnCall("SetTexture", stage);
  if (stage >= kMaxTextureStages) {
    return kGfxInvalidCall;
  }
  m_state.textures[stage] = texture;
  m_dirty |= DIRTY_TEXTURE;
  return kGfxOk;
}

IGfxTexture* CGfxDeviceBase::GetTexture(uint32_t stage) const {
  return stage < kMaxTextureStages ? m_state.textures[stage] : nullptr;
}

GfxResult CGfxDeviceBase::SetFVF(uint32_t fvf) {
  OnCall("SetFVF", fvf);
  m_state.fvf = fvf;
  // The vertex format has no dirty bit of its own and is flagged as a render-state change.
  m_dirty |= DIRTY_RENDERSTATE;
  return kGfxOk;
}

GfxResult CGfxDeviceBase::SetStreamSource(IGfxVertexBuffer* buffer, uint32_t offset,
                                          uint32_t stride) {
  OnCall("SetStreamSource", offset, stride);
  // Stream and index bindings set no dirty bit.
  m_state.stream = buffer;
  m_state.streamOffset = offset;
  m_state.streamStride = stride;
  return kGfxOk;
}

GfxResult CGfxDeviceBase::SetIndices(IGfxIndexBuffer* buffer) {
  OnCall("SetIndices");
  m_state.indices = buffer;
  return kGfxOk;
}

void CGfxDeviceBase::ForgetResource(const void* resource) {
  // The stream and index buffers are only cleared, with no dirty bit set. A cleared texture stage
  // marks DIRTY_TEXTURE.
  if (m_state.stream == resource) {
    m_state.stream = nullptr;
  }
  if (m_state.indices == resource) {
    m_state.indices = nullptr;
  }
  // Every stage is checked, since one texture may be bound on several.
  for (auto& texture : m_state.textures) {
    if (texture == resource) {
      texture = nullptr;
      m_dirty |= DIRTY_TEXTURE;
    }
  }
}
