/*
 * Gives every back end's effect the same parameter table, technique choice and Begin/End bracket.
 * The constructor turns the description's parameters into `m_params`; handles are indices into it.
 * With a pool, the shared names point into the pool's `values`, so every effect on that pool reads
 * and writes one copy. All setters go through `MutableValue`, which bumps `m_valueVersion` or the
 * pool's `version` so a back end can tell what changed. Calls run SetTechnique, Begin, then
 * BeginPass/EndPass pairs, then End. Every device call first checks the link, whose device is null
 * once the device is gone.
 */
#include "platform/gfx/EffectRuntime.h"

#include <cstring>

// The type comes from the name's prefix: "g_mWorldView" starts with "g_m" and is Float4x4, while
// "g_vLight" is Float4.
PEffectParamType SharedParameterType(size_t index) {
  const std::string name = kSharedParameterNames[index];
  return name.compare(0, 3, "g_m") == 0 ? PEffectParamType::Float4x4 : PEffectParamType::Float4;
}

std::unique_ptr<IGfxEffectPool> CreateEffectPool() {
  return std::make_unique<CGfxEffectPool>();
}

// Shared matrices start as identity. Indices 0, 5, 10 and 15 are the diagonal of 16 floats laid
// out four per row. Every other value stays zero.
CGfxEffectPool::CGfxEffectPool() {
  for (size_t i = 0; i < kSharedParameterCount; ++i) {
    if (SharedParameterType(i) == PEffectParamType::Float4x4) {
      for (int d = 0; d < 4; ++d) {
        values[i].value[d * 5] = 1.0f;
      }
    }
  }
}

// Only names exactly four characters long qualify. "tex3" gives 3, while "tex12" (five characters)
// and "texA" give -1. The digit must also be below kMaxTextureStages.
int32_t CGfxEffectBase::TextureStageOf(const std::string& name) {
  if (name.size() == 4 && name.compare(0, 3, "tex") == 0 && name[3] >= '0' &&
      name[3] < char('0' + kMaxTextureStages)) {
    return name[3] - '0';
  }
  return -1;
}

// `m_valid` starts all false, so no technique can be set until the back end marks the ones that
// compiled. The effect's own parameters come first, in file order. With a pool, all
// kSharedParameterCount shared entries follow in kSharedParameterNames order, whether or not the
// file declares them. Their types come from SharedParameterType, not from the file.
CGfxEffectBase::CGfxEffectBase(CGfxDeviceBase* device, const PEffectDesc& desc,
                               CGfxEffectPool* pool)
    : m_valid(desc.techniques.size(), false),
      m_desc(desc),
      m_pool(pool),
      m_link(device->GetLink()) {
  for (const PEffectParameterDesc& param : desc.parameters) {
    Parameter own;
    own.name = param.name;
    own.type = param.type;
    own.own.value = param.value;
    if (param.type == PEffectParamType::Texture || param.type == PEffectParamType::TextureCube) {
      own.stage = TextureStageOf(param.name);
    }
    bool sharedName = false;
    for (const char* name : kSharedParameterNames) {
      sharedName = sharedName || param.name == name;
    }
    // A declared shared name is dropped only when a pool supplies it. Without a pool it stays an
    // ordinary parameter with the file's type and initial value.
    if (!(pool && sharedName)) {
      m_params.push_back(std::move(own));
    }
  }
  if (pool) {
    for (size_t i = 0; i < kSharedParameterCount; ++i) {
      Parameter shared;
      shared.name = kSharedParameterNames[i];
      shared.type = SharedParameterType(i);
      shared.shared = static_cast<int32_t>(i);
      m_params.push_back(std::move(shared));
    }
  }
}

// This stops the device from keeping a pointer to a destroyed effect.
CGfxEffectBase::~CGfxEffectBase() {
  if (m_link->device && m_link->device->GetActiveEffect() == this) {
    m_link->device->SetActiveEffect(nullptr);
  }
}

uint32_t CGfxEffectBase::GetTechniqueCount() const {
  return static_cast<uint32_t>(m_desc.techniques.size());
}

const std::string& CGfxEffectBase::GetTechniqueName(uint32_t technique) const {
  // Out of range, this returns a static empty string so the reference stays valid.
  static const std::string none;
  return technique < m_desc.techniques.size() ? m_desc.techniques[technique].name : none;
}

// Any negative `after` starts the search at 0. With m_valid {false, true, true}: after -1 gives 1,
// after 1 gives 2, after 2 gives -1.
int32_t CGfxEffectBase::FindNextValidTechnique(int32_t after) const {
  for (size_t i = after < 0 ? 0 : static_cast<size_t>(after) + 1; i < m_valid.size(); ++i) {
    if (m_valid[i]) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The technique cannot change between Begin and End, because BeginPass and End index the pass list
// with m_technique.
GfxResult CGfxEffectBase::SetTechnique(int32_t technique) {
  if (technique < 0 || static_cast<size_t>(technique) >= m_valid.size() || !m_valid[technique] ||
      m_begun) {
    return kGfxInvalidCall;
  }
  m_technique = technique;
  return kGfxOk;
}

// The search is linear and returns the first match, as an index into m_params.
PEffectHandle CGfxEffectBase::GetParameterByName(const char* name) const {
  for (size_t i = 0; i < m_params.size(); ++i) {
    if (m_params[i].name == name) {
      return static_cast<PEffectHandle>(i);
    }
  }
  return kNoParameter;
}

uint32_t CGfxEffectBase::GetParameterCount() const {
  return static_cast<uint32_t>(m_params.size());
}

PEffectHandle CGfxEffectBase::GetParameter(uint32_t index) const {
  return index < m_params.size() ? static_cast<PEffectHandle>(index) : kNoParameter;
}

PEffectParamType CGfxEffectBase::GetParameterType(PEffectHandle handle) const {
  return handle >= 0 && static_cast<size_t>(handle) < m_params.size() ? m_params[handle].type
                                                                      : PEffectParamType::Float;
}

const std::string& CGfxEffectBase::GetParameterName(PEffectHandle handle) const {
  static const std::string none;
  return handle >= 0 && static_cast<size_t>(handle) < m_params.size() ? m_params[handle].name
                                                                      : none;
}

const PEffectValue* CGfxEffectBase::Value(PEffectHandle handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= m_params.size()) {
    return nullptr;
  }
  const Parameter& param = m_params[handle];
  return param.shared >= 0 ? &m_pool->values[param.shared] : &param.own;
}

// The type check only tells textures from other values. SetFloat on a Float4x4 is accepted and
// writes value[0], and SetTexture accepts both Texture and TextureCube. The version is bumped on
// every call, even when the value does not change.
PEffectValue* CGfxEffectBase::MutableValue(PEffectHandle handle, PEffectParamType expected) {
  if (handle < 0 || static_cast<size_t>(handle) >= m_params.size()) {
    return nullptr;
  }
  Parameter& param = m_params[handle];
  const bool texture =
      param.type == PEffectParamType::Texture || param.type == PEffectParamType::TextureCube;
  const bool wantTexture = expected == PEffectParamType::Texture;
  if (texture != wantTexture) {
    return nullptr;
  }
  if (param.shared >= 0) {
    ++m_pool->version;
    return &m_pool->values[param.shared];
  }
  ++m_valueVersion;
  return &param.own;
}

// Only value[0] is written; the other 15 floats keep what they held.
GfxResult CGfxEffectBase::SetFloat(PEffectHandle handle, float value) {
  PEffectValue* target = MutableValue(handle, PEffectParamType::Float);
  if (!target) {
    return kGfxInvalidCall;
  }
  target->value[0] = value;
  return kGfxOk;
}

GfxResult CGfxEffectBase::SetInt(PEffectHandle handle, int32_t value) {
  PEffectValue* target = MutableValue(handle, PEffectParamType::Int);
  if (!target) {
    return kGfxInvalidCall;
  }
  // Int parameters are stored as a float in value[0].
  target->value[0] = static_cast<float>(value);
  return kGfxOk;
}

GfxResult CGfxEffectBase::SetVector(PEffectHandle handle, const PVector4& value) {
  PEffectValue* target = MutableValue(handle, PEffectParamType::Float4);
  if (!target) {
    return kGfxInvalidCall;
  }
  target->value[0] = value.x;
  target->value[1] = value.y;
  target->value[2] = value.z;
  target->value[3] = value.w;
  return kGfxOk;
}

GfxResult CGfxEffectBase::SetMatrix(PEffectHandle handle, const PMatrix& value) {
  PEffectValue* target = MutableValue(handle, PEffectParamType::Float4x4);
  if (!target) {
    return kGfxInvalidCall;
  }
  // The 16 floats are copied in the order of `m`, row 0 first.
  std::memcpy(target->value.data(), &value.m[0][0], sizeof(float) * 16);
  return kGfxOk;
}

GfxResult CGfxEffectBase::SetTexture(PEffectHandle handle, IGfxTexture* texture) {
  PEffectValue* target = MutableValue(handle, PEffectParamType::Texture);
  if (!target) {
    return kGfxInvalidCall;
  }
  target->texture = texture;
  const Parameter& param = m_params[handle];
  // Inside a pass, BeginPass has already bound the stage textures, so a texN parameter's new
  // texture is bound at once. Outside a pass it waits for the next BeginPass.
  if (m_pass >= 0 && param.stage >= 0 && m_link->device) {
    m_link->device->SetTexture(static_cast<uint32_t>(param.stage), texture);
  }
  return kGfxOk;
}

// There is no type check: this reads the first four floats of any parameter.
GfxResult CGfxEffectBase::GetVector(PEffectHandle handle, PVector4* value) const {
  const PEffectValue* source = Value(handle);
  if (!source) {
    return kGfxInvalidCall;
  }
  *value = PVector4(source->value[0], source->value[1], source->value[2], source->value[3]);
  return kGfxOk;
}

GfxResult CGfxEffectBase::GetMatrix(PEffectHandle handle, PMatrix* value) const {
  const PEffectValue* source = Value(handle);
  if (!source) {
    return kGfxInvalidCall;
  }
  std::memcpy(&value->m[0][0], source->value.data(), sizeof(float) * 16);
  return kGfxOk;
}

IGfxTexture* CGfxEffectBase::GetTexture(PEffectHandle handle) const {
  const PEffectValue* source = Value(handle);
  return source ? source->texture : nullptr;
}

// `*passes` is zeroed first, so a failed call reports no passes. The whole device state is saved
// here for End to compare against.
GfxResult CGfxEffectBase::Begin(uint32_t* passes) {
  if (passes) {
    *passes = 0;
  }
  CGfxDeviceBase* device = m_link->device;
  if (!device || m_begun || m_technique < 0) {
    return kGfxInvalidCall;
  }
  m_saved = device->GetState();
  m_begun = true;
  if (passes) {
    *passes = static_cast<uint32_t>(m_desc.techniques[m_technique].passes.size());
  }
  return kGfxOk;
}

GfxResult CGfxEffectBase::BeginPass(uint32_t pass) {
  CGfxDeviceBase* device = m_link->device;
  // Only one pass may be open at a time. `m_begun` implies a valid m_technique, because Begin
  // required one and SetTechnique is locked while begun.
  if (!device || !m_begun || m_pass >= 0 || pass >= m_desc.techniques[m_technique].passes.size()) {
    return kGfxInvalidCall;
  }
  // Every texN parameter binds its texture, a null one included, before the pass's own states are
  // set.
  for (const Parameter& param : m_params) {
    if (param.stage >= 0) {
      device->SetTexture(static_cast<uint32_t>(param.stage), param.own.texture);
    }
  }
  for (const PEffectStateDesc& state : m_desc.techniques[m_technique].passes[pass].states) {
    switch (state.kind) {
      case PEffectStateKind::Render:
        device->SetRenderState(static_cast<PRenderState>(state.state), state.value);
        break;
      case PEffectStateKind::Stage:
        device->SetTextureStageState(state.unit, static_cast<PTextureStageState>(state.state),
                                     state.value);
        break;
      case PEffectStateKind::Sampler:
        device->SetSamplerState(state.unit, static_cast<PSamplerState>(state.state), state.value);
        break;
    }
  }
  // If ApplyPass fails, the textures and states set above stay on the device until End puts them
  // back, and m_pass stays -1.
  const GfxResult result = ApplyPass(static_cast<uint32_t>(m_technique), pass);
  if (GfxFailed(result)) {
    return result;
  }
  m_pass = static_cast<int32_t>(pass);
  device->SetActiveEffect(this);
  return kGfxOk;
}

GfxResult CGfxEffectBase::EndPass() {
  if (m_pass < 0) {
    return kGfxInvalidCall;
  }
  // m_pass is cleared before LeavePass runs.
  m_pass = -1;
  LeavePass();
  if (m_link->device && m_link->device->GetActiveEffect() == this) {
    m_link->device->SetActiveEffect(nullptr);
  }
  return kGfxOk;
}

GfxResult CGfxEffectBase::End() {
  if (!m_begun) {
    return kGfxInvalidCall;
  }
  if (m_pass >= 0) {
    // An open pass is closed first, so End alone finishes the bracket.
    EndPass();
  }
  // The bracket ends even without a device; in that case there is nothing to restore.
  m_begun = false;
  CGfxDeviceBase* device = m_link->device;
  if (!device) {
    return kGfxOk;
  }
  // Put back what the passes changed, through the setters so that back ends
  // see the changes.
  const PGfxState& now = device->GetState();
  // Only the render, stage and sampler states and the stage textures are compared, and only
  // entries that differ are set again.
  for (uint32_t i = 0; i < kRenderStateCount; ++i) {
    if (now.renderStates[i] != m_saved.renderStates[i]) {
      device->SetRenderState(static_cast<PRenderState>(i), m_saved.renderStates[i]);
    }
  }
  for (uint32_t unit = 0; unit < kMaxTextureStages; ++unit) {
    for (uint32_t i = 0; i < kTextureStageStateCount; ++i) {
      if (now.stageStates[unit][i] != m_saved.stageStates[unit][i]) {
        device->SetTextureStageState(unit, static_cast<PTextureStageState>(i),
                                     m_saved.stageStates[unit][i]);
      }
    }
    for (uint32_t i = 0; i < kSamplerStateCount; ++i) {
      if (now.samplerStates[unit][i] != m_saved.samplerStates[unit][i]) {
        device->SetSamplerState(unit, static_cast<PSamplerState>(i),
                                m_saved.samplerStates[unit][i]);
      }
    }
    if (now.textures[unit] != m_saved.textures[unit]) {
      device->SetTexture(unit, m_saved.textures[unit]);
    }
  }
  return kGfxOk;
}
