// Materials: the unit of batching and of drawing order. A material is an
// effect, an ordered texture set and an order number, which is its render
// layer. The material manager hands out one shared material per (order,
// effect, texture set), so everything drawn with it lands in one batch of a
// render block. During a frame a material collects the batches that use it and
// files itself once in the renderer's render queue. Materials live until the
// process ends. Main thread only.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "Render/PEffect.h"
#include "Render/PTexture.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"

class CPIVBlock;

class CPMaterial : public CPObject {
 public:
  CPMaterial(int32_t order, const CPSmartPtr<CPEffect>& effect,
             const CPSmartPtr<CPTextureBlock>& textures);

  uint32_t GetSize() const override { return sizeof(*this); }
  // "CPMaterial - " followed by the effect's key.
  const char* GetClassName() const override;

  // Adds a batch that got something this frame and, unless the material is
  // already in the render queue, files it there (CPRender::EnqueueMaterial).
  // A batch with no vertices and no renderables is ignored.
  void Enqueue(CPIVBlock* batch);
  // Forgets this frame's batches (after the frame drew them or skipped them).
  void ClearBlocks() { m_batches.clear(); }

  const CPSmartPtr<CPEffect>& GetEffect() const { return m_effect; }
  const CPSmartPtr<CPTextureBlock>& GetTextures() const { return m_textures; }
  // This frame's batches; not referenced.
  const std::vector<CPIVBlock*>& GetBatches() const { return m_batches; }
  int32_t GetOrder() const { return m_order; }
  // Whether the material has an entry in the render queue; cleared by the
  // queue when it drops the entry.
  bool IsQueued() const { return m_queued; }
  void SetQueued(bool queued) { m_queued = queued; }

 private:
  CPSmartPtr<CPEffect> m_effect;
  CPSmartPtr<CPTextureBlock> m_textures;
  std::vector<CPIVBlock*> m_batches;
  int32_t m_order;
  bool m_queued = false;
  mutable std::string m_className;
};

class CPMaterialManager {
 public:
  // Creates the texture manager, then the effect manager.
  CPMaterialManager();
  // Deletes its materials, then the texture manager, then the effect manager.
  virtual ~CPMaterialManager();
  CPMaterialManager(const CPMaterialManager&) = delete;
  CPMaterialManager& operator=(const CPMaterialManager&) = delete;

  static CPMaterialManager* Instance() { return s_instance; }

  // The shared material of the order number, effect spec and texture specs
  // (the specs are the effect and texture cache keys, options included; the
  // order of the textures matters); never null.
  CPSmartPtr<CPMaterial> GetMaterial(int32_t order, const std::string& effect,
                                     const std::vector<std::string>& textures);
  CPTextureManager* GetTextureManager() const { return m_textureManager; }
  // ClearBlocks on every material.
  void ClearBlocks();

  size_t GetMaterialCount() const { return m_materials.size(); }

 private:
  static CPMaterialManager* s_instance;

  std::list<CPMaterial*> m_materials;
  CPTextureManager* m_textureManager = nullptr;
  CPEffectManager* m_effectManager = nullptr;
};

inline CPMaterialManager* GetMaterialManager() {
  return CPMaterialManager::Instance();
}
