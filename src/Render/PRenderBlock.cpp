/*
 * Sorts each frame's submissions into one batch per material and takes those batches through the
 * frame. AddObjectTree, AddObject and AddRenderObject all end in Submit, which appends the
 * renderable to its material's batch and records the batch in m_frameBatches the first time it
 * appears in the frame. Render then registers the block and enqueues those batches with their
 * materials. FillBuffers writes them into the ring, and EndFrame empties them. A static block
 * forwards non-static objects and unwritten renderables to the renderer's dynamic block, so the
 * static block only ever draws its written geometry.
 */
#include "Render/PRenderBlock.h"

#include "Render/PLight.h"
#include "Render/PRender.h"
#include "Render/PRenderNode.h"
#include "Render/PRenderObject.h"
#include "engine/PGlobalTimer.h"

void CPIVBlock::Add(CPRenderable* renderable) {
  m_renderables.push_back(renderable);
  // Static renderables draw from their shared mesh, so the counts size only the geometry written
  // this frame.
  if (!renderable->IsStatic()) {
    m_indexCount += renderable->GetIndexCount();
    m_vertexCount += renderable->GetVertexCount();
  }
}

CPRenderBlock::~CPRenderBlock() {
  // Clears the materials' lists of this block's batches before the batches are freed, so no
  // material keeps a pointer to a deleted batch.
  EndFrame();
}

bool CPRenderBlock::Create(bool isStatic, int ringCount, int vertexCapacity, int indexCapacity) {
  m_ringCount = ringCount;
  m_buffer = std::make_unique<CPIVertexBuffer>(ringCount);
  if (!m_buffer->Create(isStatic, vertexCapacity, indexCapacity)) {
    // With no ring left, the lock, fill and static calls all return early or false.
    m_buffer.reset();
    return false;
  }
  m_static = isStatic;
  return true;
}

void CPRenderBlock::Submit(CPRenderable* renderable) {
  if (!renderable) {
    return;
  }
  CPMaterial* material = renderable->GetMaterial().Get();
  if (!material) {
    return;
  }
  if (m_static && m_buffer && !renderable->IsStatic() && !m_buffer->FindStatic(renderable)) {
    // Not in the static buffers: drawn with the frame's dynamic geometry.
    CPRender* render = GetRender();
    CPRenderBlock* dynamic = render ? render->GetRenderBlock().Get() : nullptr;
    // When this block is itself the dynamic block, the renderable is dropped rather than submitted
    // back into this block forever.
    if (dynamic && dynamic != this) {
      dynamic->Submit(renderable);
    }
    return;
  }
  // With materials A, B, A submitted, A gets batch 0 and B batch 1. The second A finds index 0,
  // and m_frameBatches stays [0, 1].
  const auto [found, added] = m_batchIndex.try_emplace(material, m_batches.size());
  if (added) {
    Batch& batch = m_batches.emplace_back();
    batch.material = material;
    batch.batch = std::make_unique<CPIVBlock>();
  }
  // Looked up by index after emplace_back, which may move the vector's elements.
  Batch& batch = m_batches[found->second];
  // inFrame keeps each batch listed once per frame.
  if (!batch.inFrame) {
    batch.inFrame = true;
    m_frameBatches.push_back(found->second);
  }
  batch.batch->Add(renderable);
}

void CPRenderBlock::AddObject(CPRenderNode* object) {
  if (!object || !object->IsVisible()) {
    return;
  }
  switch (object->GetRenderKind()) {
    case RENDERKIND_OBJECT:
    case RENDERKIND_ANIMATED:
    case RENDERKIND_SPRITE:
      Submit(object->GetRenderable());
      break;
    case RENDERKIND_LIGHT: {
      auto* light = dynamic_cast<CPLight*>(object->GetRenderObject());
      CPRender* render = GetRender();
      // Lights past kMaxLights are dropped without a report.
      if (light && render && render->GetLightCount() < CPRender::kMaxLights) {
        render->GetLights()[size_t(render->GetLightCount())] = *light->GetLight();
        render->SetLightCount(render->GetLightCount() + 1);
      }
      break;
    }
    default:
      break;
  }
}

void CPRenderBlock::AddObjectTree(CPRenderNode* object) {
  if (!object) {
    return;
  }
  if (m_static && !object->IsStatic()) {
    // A lamp's glow, its light or a moving part under a static object: not
    // in the static buffers, so drawn with the frame's dynamic geometry.
    CPRender* render = GetRender();
    CPRenderBlock* dynamic = render ? render->GetRenderBlock().Get() : nullptr;
    if (dynamic && dynamic != this) {
      dynamic->AddObjectTree(object);
    }
    return;
  }
  AddObject(object);
  // AddObject already skips an invisible object; this check also keeps its subtree out.
  if (object->IsVisible()) {
    for (size_t i = 0; i < object->GetNodeChildCount(); ++i) {
      AddObjectTree(object->GetNodeChild(i));
    }
  }
}

void CPRenderBlock::AddRenderObject(CPRenderable* renderable) {
  Submit(renderable);
}

bool CPRenderBlock::BeginStatic() {
  return m_static && m_buffer && m_buffer->Lock(0, 0, true, 0);
}

bool CPRenderBlock::EndStatic() {
  return m_static && m_buffer && m_buffer->Unlock(true);
}

bool CPRenderBlock::AddStaticObject(CPRenderNode* object) {
  if (!object || !m_buffer || !object->IsVisible() ||
      object->GetRenderKind() != RENDERKIND_OBJECT || !object->IsStatic()) {
    return false;
  }
  return m_buffer->AddStatic(dynamic_cast<CPRenderable*>(object->GetRenderObject()));
}

void CPRenderBlock::AddStaticObjectTree(CPRenderNode* object) {
  if (!object) {
    return;
  }
  AddStaticObject(object);
  // A non-static node is not written, but its visible subtree is still walked, so static
  // descendants of a moving part are written.
  if (object->IsVisible()) {
    for (size_t i = 0; i < object->GetNodeChildCount(); ++i) {
      AddStaticObjectTree(object->GetNodeChild(i));
    }
  }
}

void CPRenderBlock::Render() {
  // Records the frame this block was last rendered in.
  m_frameStamp = g_FrameCount;
  if (CPRender* render = GetRender()) {
    render->AddRenderBlock(this);
  }
  for (size_t index : m_frameBatches) {
    if (CPMaterial* material = m_batches[index].material.Get()) {
      material->Enqueue(m_batches[index].batch.get());
    }
  }
}

bool CPRenderBlock::FillBuffers() {
  // m_dirty is set by EndFrame and OnLostDevice and cleared below, so a second call in the same
  // frame returns false.
  if (!m_dirty || !m_buffer) {
    return false;
  }
  if (m_static) {
    // Nothing to write: the batches draw what was written once.
    for (size_t index : m_frameBatches) {
      CPIVBlock& batch = *m_batches[index].batch;
      if (!batch.IsFilled()) {
        m_buffer->FillStaticBlock(batch);
      }
    }
    m_dirty = false;
    return true;
  }
  // One lock covers every batch's write, and one unlock below covers them all.
  if (!m_buffer->Lock(0, 0, true, -1)) {
    return false;
  }
  for (size_t index : m_frameBatches) {
    CPIVBlock& batch = *m_batches[index].batch;
    if (!batch.IsFilled()) {
      m_buffer->FillBlock(batch);
    }
  }
  const bool unlocked = m_buffer->Unlock(true);
  // Cleared even when the unlock fails, so the frame is not written twice.
  m_dirty = false;
  return unlocked;
}

void CPRenderBlock::EndFrame() {
  for (size_t index : m_frameBatches) {
    Batch& entry = m_batches[index];
    CPIVBlock& batch = *entry.batch;
    batch.m_renderables.clear();
    batch.m_filled = false;
    batch.m_indexCount = 0;
    batch.m_vertexCount = 0;
    batch.m_ranges.clear();
    // A frame that was skipped, or a layer that was not drawn, never emptied
    // the material's list; it must not carry this frame's batches on.
    if (CPMaterial* material = entry.material.Get()) {
      material->ClearBlocks();
    }
    entry.inFrame = false;
  }
  m_frameBatches.clear();
  // Lets the next frame fill again and start the ring from its beginning.
  m_dirty = true;
  if (m_buffer) {
    m_buffer->ResetWritten();
  }
}

std::vector<CPIVBlock*> CPRenderBlock::GetFrameBatches() const {
  std::vector<CPIVBlock*> batches;
  for (size_t index : m_frameBatches) {
    // The pointers stay owned by the block.
    batches.push_back(m_batches[index].batch.get());
  }
  return batches;
}
