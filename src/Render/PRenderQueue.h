// The render queue: how the frame's work reaches the device, sorted in three
// levels: by layer (ascending draw order), within a layer by effect, within an
// effect by texture set, each texture set naming the material whose batches
// are drawn with it. Materials file themselves the first time they get
// batches; entries then persist from frame to frame and are dropped by the
// frame once they have had no batches for more than 10 frames. Layers also
// carry a camera and an optional fixed world matrix, and are never dropped.
//
// Effects and texture sets within a layer keep the order in which they were
// filed, so a frame draws the same way every run. Owned by CPRender; main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Render/PBaseCamera.h"
#include "Render/PEffect.h"
#include "Render/PMaterial.h"
#include "Render/PTexture.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"

// What every record of the queue has.
struct CPRenderQueueEntry {
  // g_FrameCount when the entry was last drawn.
  int32_t frameStamp = -1;
  // Live entries below this one, plus, for a layer, one per camera or world
  // matrix it was given.
  int32_t useCount = 0;

  // More than 10 frames since the stamp (as an unsigned 32-bit difference).
  bool IsStale() const;
  void Stamp();
};

struct CPTextureEntry : CPRenderQueueEntry {
  CPSmartPtr<CPTextureBlock> textures;
  CPSmartPtr<CPMaterial> material;
};

struct CPEffectEntry : CPRenderQueueEntry {
  CPSmartPtr<CPEffect> effect;
  std::vector<CPTextureEntry> textureSets;
};

struct CPRenderLayer : CPRenderQueueEntry {
  int32_t layer = 0;
  // When set, its view and projection are put on the device before the layer.
  CPSmartPtr<CPBaseCamera> camera;
  // When set, the world transform of the layer (restored after objects that
  // set their own).
  bool hasWorldMatrix = false;
  PMatrix worldMatrix;
  std::vector<CPEffectEntry> effects;
};

class CPRenderQueue {
 public:
  using Layers = std::map<int32_t, CPRenderLayer>;

  // Files a material under its order number, effect and texture set. Called
  // once while the material is not queued.
  void EnqueueMaterial(CPMaterial* material);
  // The layer is drawn with the camera from now on (the old one released).
  void SetLayerCamera(int32_t layer, CPBaseCamera* camera);
  void SetLayerWorldMatrix(const PMatrix& matrix, int32_t layer);

  // Drops texture entry `index` of the effect entry: the material is no
  // longer queued, and the effect entry and the layer each lose one use.
  static void RemoveTextureEntry(CPRenderLayer& layer, CPEffectEntry& effect, size_t index);
  // Drops effect entry `index` of the layer (its texture entries are gone).
  static void RemoveEffectEntry(CPRenderLayer& layer, size_t index);

  Layers& GetLayers() { return m_layers; }
  const Layers& GetLayers() const { return m_layers; }
  // Null when the layer does not exist.
  const CPRenderLayer* FindLayer(int32_t layer) const;

 private:
  CPRenderLayer& Layer(int32_t layer);

  Layers m_layers;
};
