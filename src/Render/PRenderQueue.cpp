/*
 * Keeps the render queue's layer, effect and texture-set records. Materials are filed into them
 * once, and each entry carries the frame it was last drawn in, so the frame's drawing loop can
 * drop entries that went unused. The removal helpers keep the use counts that the drawing loop
 * tests in step with what they erase.
 */
#include "Render/PRenderQueue.h"

#include <algorithm>

#include "engine/PGlobalTimer.h"

namespace {

constexpr uint32_t kStaleFrames = 10;

}  // namespace

// Unsigned, so wraparound of the counter does no harm: stamped at 100, frame 110 gives 10 (live)
// and frame 111 gives 11 (stale); an entry never stamped (-1) is stale from frame 10 on.
bool CPRenderQueueEntry::IsStale() const {
  return uint32_t(g_FrameCount) - uint32_t(frameStamp) > kStaleFrames;
}

void CPRenderQueueEntry::Stamp() {
  frameStamp = g_FrameCount;
}

CPRenderLayer& CPRenderQueue::Layer(int32_t layer) {
  // operator[] makes a missing layer, so its number is written on every call.
  CPRenderLayer& entry = m_layers[layer];
  entry.layer = layer;
  return entry;
}

const CPRenderLayer* CPRenderQueue::FindLayer(int32_t layer) const {
  const auto found = m_layers.find(layer);
  return found != m_layers.end() ? &found->second : nullptr;
}

void CPRenderQueue::EnqueueMaterial(CPMaterial* material) {
  CPRenderLayer& layer = Layer(material->GetOrder());
  ++layer.useCount;
  CPEffect* effect = material->GetEffect().Get();
  auto fx = std::find_if(layer.effects.begin(), layer.effects.end(),
                         [effect](const CPEffectEntry& e) { return e.effect.Get() == effect; });
  if (fx == layer.effects.end()) {
    fx = layer.effects.emplace(layer.effects.end());
  }
  // A new entry starts at zero uses, so only the first material to file into it sets the effect.
  if (fx->useCount++ == 0) {
    fx->effect = material->GetEffect();
  }
  CPTextureBlock* textures = material->GetTextures().Get();
  auto tex = std::find_if(fx->textureSets.begin(), fx->textureSets.end(),
                          [textures](const CPTextureEntry& t) { return t.textures == textures; });
  if (tex == fx->textureSets.end()) {
    tex = fx->textureSets.emplace(fx->textureSets.end());
  }
  // A texture set already in use keeps the material that filed it first; a later material only
  // adds to its count.
  if (tex->useCount++ != 0) {
    return;
  }
  tex->textures = material->GetTextures();
  tex->material = material;
}

void CPRenderQueue::SetLayerCamera(int32_t layer, CPBaseCamera* camera) {
  CPRenderLayer& entry = Layer(layer);
  ++entry.useCount;
  entry.camera = camera;
}

void CPRenderQueue::SetLayerWorldMatrix(const PMatrix& matrix, int32_t layer) {
  CPRenderLayer& entry = Layer(layer);
  ++entry.useCount;
  entry.hasWorldMatrix = true;
  entry.worldMatrix = matrix;
}

void CPRenderQueue::RemoveTextureEntry(CPRenderLayer& layer, CPEffectEntry& effect, size_t index) {
  CPTextureEntry& entry = effect.textureSets[index];
  if (entry.material) {
    entry.material->SetQueued(false);
  }
  // Later entries shift down, so the caller must not advance its index after this.
  effect.textureSets.erase(effect.textureSets.begin() + std::ptrdiff_t(index));
  --effect.useCount;
  --layer.useCount;
}

void CPRenderQueue::RemoveEffectEntry(CPRenderLayer& layer, size_t index) {
  layer.effects.erase(layer.effects.begin() + std::ptrdiff_t(index));
}
