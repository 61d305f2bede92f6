/*
 * Keeps materials and their manager: GetMaterial resolves the effect and texture block, then
 * reuses the listed material with the same order, effect and block or appends a new one, and
 * Enqueue gathers a frame's batches on a material until ClearBlocks empties them.
 */
#include "Render/PMaterial.h"

#include "Render/PRender.h"
#include "Render/PRenderBlock.h"

CPMaterialManager* CPMaterialManager::s_instance = nullptr;

CPMaterial::CPMaterial(int32_t order, const CPSmartPtr<CPEffect>& effect,
                       const CPSmartPtr<CPTextureBlock>& textures)
    : m_effect(effect), m_textures(textures), m_order(order) {}

const char* CPMaterial::GetClassName() const {
  // Rebuilt on each call, so the pointer lasts only until the next call; with no effect only the
  // prefix remains.
  m_className = "CPMaterial - " + (m_effect ? m_effect->GetKey() : std::string());
  return m_className.c_str();
}

void CPMaterial::Enqueue(CPIVBlock* batch) {
  if (!batch || (batch->GetVertexCount() == 0 && batch->GetRenderables().empty())) {
    return;
  }
  m_batches.push_back(batch);
  // m_queued keeps the material to one queue entry per frame; with no renderer it stays false, so
  // a later Enqueue tries again.
  if (!m_queued && GetRender()) {
    GetRender()->EnqueueMaterial(this);
    m_queued = true;
  }
}

CPMaterialManager::CPMaterialManager() {
  s_instance = this;
  m_textureManager = new CPTextureManager();
  m_effectManager = new CPEffectManager();
}

CPMaterialManager::~CPMaterialManager() {
  std::list<CPMaterial*> materials;
  // Swapping first leaves m_materials empty while each material is deleted.
  materials.swap(m_materials);
  for (CPMaterial* material : materials) {
    delete material;
  }
  delete m_textureManager;
  delete m_effectManager;
  s_instance = nullptr;
}

CPSmartPtr<CPMaterial> CPMaterialManager::GetMaterial(int32_t order, const std::string& effect,
                                                      const std::vector<std::string>& textures) {
  const CPSmartPtr<CPEffect> fx = m_effectManager->GetEffect(effect);
  const CPSmartPtr<CPTextureBlock> block = m_textureManager->GetTextureBlock(textures);
  for (CPMaterial* material : m_materials) {
    if (material->GetOrder() == order && material->GetEffect() == fx &&
        material->GetTextures() == block) {
      return material;
    }
  }
  auto* material = new CPMaterial(order, fx, block);
  m_materials.push_back(material);
  return material;
}

void CPMaterialManager::ClearBlocks() {
  for (CPMaterial* material : m_materials) {
    material->ClearBlocks();
  }
}
