/*
 * Loads, compiles and caches shader effects by spec string. On a cache miss the manager's
 * GetEffect makes a CPEffect that reads the named file under Data\Effects and falls back to
 * simple.fx when the file cannot be read. If loading fails, it tries error.fx and then a built-in
 * error effect, and the failed spec maps to that fallback. Adopt records the effect's "time" and
 * texN handles. The first effect compiled into the shared pool lends the manager the handles of
 * the shared parameters, and a destroyed effect unregisters itself.
 */
#include "Render/PEffect.h"

#include <algorithm>

#include "Render/PDevice.h"
#include "Render/PTexture.h"
#include "engine/PLog.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "platform/gfx/EffectFile.h"

namespace {

const char kSource[] = "Render\\PEffect";
// Indexed like the shared-parameter slots; OfferSharedEffect looks up each name into the slot of
// the same index.
const char* const kSharedNames[SHARED_PARAMETER_COUNT] = {
    "g_mViewInv",   "g_vLight",   "g_vLightColor", "g_mWorldViewProjection",
    "g_mWorldView", "g_vAmbient", "g_vCameraPos",
};

}  // namespace

CPEffectManager* CPEffectManager::s_instance = nullptr;

CPEffect::~CPEffect() {
  if (CPEffectManager* manager = CPEffectManager::Instance()) {
    manager->RemoveEffect(this);
  }
}

const char* CPEffect::GetClassName() const {
  // Rebuilt on every call, so the returned pointer may be invalidated by the next call.
  m_className = "CPEffect - " + m_key;
  return m_className.c_str();
}

bool CPEffect::Load(const std::string& spec) {
  m_key = spec;
  // The spec is the file name followed by comma-separated options, for example "water.fx,shared";
  // only "shared" is recognised, wherever it appears after the name.
  CPTokenizer tokenizer(spec, ",", true);
  std::string fileName;
  tokenizer.Next(fileName);
  bool shared = false;
  std::string option;
  while (tokenizer.Next(option)) {
    shared = shared || option == "shared";
  }
  CPFileReader reader("Data\\Effects\\" + fileName, false);
  if (Failed(reader.Load())) {
    // An unreadable file falls back to simple.fx, compiled outside the pool even when "shared" was
    // asked; m_key keeps the requested spec.
    CPFileReader fallback("Data\\Effects\\simple.fx", false);
    if (Failed(fallback.Load())) {
      return false;
    }
    return Compile("simple.fx", fallback.GetData(), fallback.GetSize(), false);
  }
  return Compile(fileName, reader.GetData(), reader.GetSize(), shared);
}

bool CPEffect::Compile(const std::string& name, const uint8_t* data, size_t size, bool shared) {
  PEffectDesc desc;
  std::string messages;
  if (!ParseEffect(reinterpret_cast<const char*>(data), size, &desc, &messages)) {
    ReportDeviceError(kSource, __LINE__, kGfxCompileFailed);
    CPLog::Instance().Write(0, "%s: %s\n", name.c_str(), messages.c_str());
    return false;
  }
  CPEffectManager* manager = CPEffectManager::Instance();
  // The pool is used only when the spec asked for sharing and a manager exists; Adopt is told
  // whether a pool was actually used.
  IGfxEffectPool* pool = shared && manager ? manager->GetPool() : nullptr;
  std::unique_ptr<IGfxEffect> effect;
  const GfxResult hr =
      g_Device ? g_Device->CreateEffect(desc, name, pool, &effect, &messages) : kGfxInvalidCall;
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    // The compiler's messages say why; an effect that compiled logs none.
    if (!messages.empty()) {
      CPLog::Instance().Write(0, "%s", messages.c_str());
    }
    return false;
  }
  return Adopt(std::move(effect), pool != nullptr);
}

bool CPEffect::LoadBuiltinError() {
  m_key = "error.fx";
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  const GfxResult hr = g_Device ? g_Device->CreateEffect(BuiltinErrorEffect(), "error.fx", nullptr,
                                                         &effect, &messages)
                                : kGfxInvalidCall;
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    return false;
  }
  return Adopt(std::move(effect), false);
}

bool CPEffect::Adopt(std::unique_ptr<IGfxEffect> effect, bool shared) {
  m_effect = std::move(effect);
  if (shared) {
    CPEffectManager::Instance()->OfferSharedEffect(m_effect.get());
  }
  // Selects the first valid technique; the search from -1 starts at the beginning.
  m_effect->SetTechnique(m_effect->FindNextValidTechnique(-1));
  m_textureHandles.clear();
  m_time = m_effect->GetParameterByName("time");
  // Texture parameters are taken as tex0, tex1, ... and the scan stops at the first missing index:
  // with tex0 and tex2 only, tex2 is left out.
  for (int n = 0;; ++n) {
    const PEffectHandle handle = m_effect->GetParameterByName(("tex" + std::to_string(n)).c_str());
    if (handle == kNoParameter) {
      break;
    }
    m_textureHandles.push_back(handle);
  }
  return true;
}

void CPEffect::SetTextures(const CPTextureBlock* block) {
  if (!m_effect || !block) {
    return;
  }
  // Binds only as many as both sides have: with three handles and a block of two, tex2 keeps its
  // earlier binding.
  const size_t count = std::min(m_textureHandles.size(), size_t(block->GetCount()));
  for (size_t i = 0; i < count; ++i) {
    const CPTexture* texture = block->GetTexture(int(i));
    m_effect->SetTexture(m_textureHandles[i], texture ? texture->GetAnyTexture() : nullptr);
  }
}

void CPEffect::OnLostDevice() {
  if (m_effect) {
    m_effect->OnLostDevice();
  }
}

void CPEffect::OnResetDevice() {
  if (m_effect) {
    m_effect->OnResetDevice();
  }
}

// All handle slots start empty until a shared effect is offered.
CPEffectManager::CPEffectManager() : m_pool(CreateEffectPool()) {
  s_instance = this;
  m_sharedHandles.fill(kNoParameter);
}

CPEffectManager::~CPEffectManager() {
  // A fallback effect may be cached under several specs: delete each once.
  std::vector<CPEffect*> effects;
  for (const auto& [spec, effect] : m_cache) {
    if (std::find(effects.begin(), effects.end(), effect) == effects.end()) {
      effects.push_back(effect);
    }
  }
  // The cache is emptied before the deletes, so each destructor's RemoveEffect finds nothing left
  // to erase.
  m_cache.clear();
  for (CPEffect* effect : effects) {
    delete effect;
  }
  s_instance = nullptr;
}

CPSmartPtr<CPEffect> CPEffectManager::GetEffect(const std::string& spec) {
  const auto found = m_cache.find(spec);
  if (found != m_cache.end()) {
    return found->second;
  }
  auto* effect = new CPEffect();
  // The half-made effect is discarded and a fresh one tries error.fx; the failed spec is then
  // cached to the fallback, so later requests for it skip loading.
  if (!effect->Load(spec)) {
    delete effect;
    effect = new CPEffect();
    // The built-in copy guarantees that no material is left without a program.
    if (!effect->Load("error.fx")) {
      effect->LoadBuiltinError();
    }
  }
  m_cache[spec] = effect;
  return effect;
}

void CPEffectManager::RemoveEffect(CPEffect* effect) {
  // The borrowed handles belong to the shared effect, so they are cleared with it.
  if (effect->GetEffect() && effect->GetEffect() == m_sharedEffect) {
    m_sharedEffect = nullptr;
    m_sharedHandles.fill(kNoParameter);
  }
  // By identity: a fallback effect is cached under the spec that failed,
  // which is not its own key.
  std::erase_if(m_cache, [effect](const auto& entry) { return entry.second == effect; });
}

void CPEffectManager::OfferSharedEffect(IGfxEffect* effect) {
  // Only the first shared effect offered supplies the handles; later ones are ignored until it is
  // removed.
  if (m_sharedEffect || !effect) {
    return;
  }
  m_sharedEffect = effect;
  for (int i = 0; i < SHARED_PARAMETER_COUNT; ++i) {
    // A name the effect lacks leaves kNoParameter in its slot.
    m_sharedHandles[i] = effect->GetParameterByName(kSharedNames[i]);
  }
}
