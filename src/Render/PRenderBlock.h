// The render block: where everything drawn in the 3-D scene is submitted each
// frame, game objects with their children or bare renderables. The block sorts
// the frame's submissions into one batch (CPIVBlock) per material; once per
// frame the renderer has it copy every batch into its ring of vertex and index
// buffer pairs, draws each batch with its material in the material's layer, and
// then the block forgets the frame. Submissions hold for the current frame only.
//
// A batch normally is one contiguous range of one pair. A batch too big for
// what is left of a pair moves to the next pair; one too big for any pair is
// written as several ranges, and what does not fit into the pairs the ring has
// left this frame is not drawn this frame (the ring is never wrapped within a
// frame, which would overwrite batches not yet drawn). Main thread only.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Render/PDeviceObject.h"
#include "Render/PIVertexBuffer.h"
#include "Render/PMaterial.h"
#include "Render/PRenderable.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"

class CPRenderNode;
class CPRenderObject;

// One contiguous run of a batch in one buffer pair; drawn as an indexed
// triangle list with base vertex 0 (the indices already include the start).
struct CPBatchRange {
  IGfxVertexBuffer* vertexBuffer = nullptr;
  IGfxIndexBuffer* indexBuffer = nullptr;
  int startVertex = 0;
  int startIndex = 0;
  int vertexCount = 0;
  int indexCount = 0;
};

class CPIVBlock : public CPObject, public CPDeviceObject {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPIVBlock"; }

  // Appends the renderable (referenced); unless it is drawn from a static
  // mesh, its counts are added to the batch's.
  void Add(CPRenderable* renderable);

  void OnLostDevice() override { m_filled = false; }
  void OnResetDevice() override {}

  // Before the fill: the counts of this frame's renderables; after it: what
  // was written.
  int GetVertexCount() const { return m_vertexCount; }
  int GetIndexCount() const { return m_indexCount; }
  // The first range's place in its pair.
  int GetStartVertex() const { return m_ranges.empty() ? 0 : m_ranges.front().startVertex; }
  int GetStartIndex() const { return m_ranges.empty() ? 0 : m_ranges.front().startIndex; }
  bool IsFilled() const { return m_filled; }
  const std::vector<CPBatchRange>& GetRanges() const { return m_ranges; }
  const std::vector<CPSmartPtr<CPRenderable>>& GetRenderables() const { return m_renderables; }
  // The renderables drawn from shared static meshes, grouped by mesh.
  const std::vector<CPSmartPtr<CPRenderObject>>& GetStaticObjects() const {
    return m_staticObjects;
  }

 private:
  friend class CPIVertexBuffer;
  friend class CPRenderBlock;

  std::vector<CPBatchRange> m_ranges;
  int m_indexCount = 0;
  int m_vertexCount = 0;
  bool m_filled = false;
  std::vector<CPSmartPtr<CPRenderObject>> m_staticObjects;
  std::vector<CPSmartPtr<CPRenderable>> m_renderables;
};

class CPRenderBlock : public CPObject, public CPDeviceObject {
 public:
  CPRenderBlock() = default;
  ~CPRenderBlock() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPRenderBlock"; }

  // A new ring of `ringCount` pairs (capacities 0: the defaults). False, and
  // no ring, when the buffers cannot be made.
  bool Create(bool isStatic, int ringCount, int vertexCapacity, int indexCapacity);

  // One object without its children: a mesh, animated mesh or sprite is
  // batched under its material; a light's record goes to the renderer's light
  // list of the frame (the 31st and later lights of a frame are dropped). An
  // invisible object, or one without a visual, is left out.
  void AddObject(CPRenderNode* object);
  // The object and its descendants; an invisible object hides its subtree. A
  // static block takes static objects only and hands a non-static one, with
  // its subtree, to the renderer's dynamic block.
  void AddObjectTree(CPRenderNode* object);
  // A renderable without a game object (particle types).
  void AddRenderObject(CPRenderable* renderable);

  // Static mode: the block's geometry is written once, between BeginStatic
  // and EndStatic, and each frame's submissions draw from it. A submitted
  // renderable that was not written (and is not drawn from a shared static
  // mesh) goes to the renderer's dynamic block instead.
  // Locks the static pair behind what it holds; false when not static or
  // the lock fails.
  bool BeginStatic();
  // Unlocks it: what was written reaches the device.
  bool EndStatic();
  // Writes a visible static mesh object (render kind 0) once; false when it
  // was not written (see CPIVertexBuffer::AddStatic).
  bool AddStaticObject(CPRenderNode* object);
  // The object and, when it is visible, its descendants.
  void AddStaticObjectTree(CPRenderNode* object);

  // Called by the frame before filling: registers the block with the renderer
  // and files this frame's materials in the render queue.
  void Render();
  // Writes this frame's batches into the ring, once per frame. False when there
  // was nothing to do or the pair could not be locked.
  bool FillBuffers();
  // Forgets the frame: every batch empty, the materials' lists of this frame's
  // batches emptied (also when the frame was skipped), the ring's counts reset.
  void EndFrame();

  void OnLostDevice() override { m_dirty = true; }
  void OnResetDevice() override {}

  CPIVertexBuffer* GetBuffer() const { return m_buffer.get(); }
  bool IsDirty() const { return m_dirty; }
  bool IsStatic() const { return m_static; }
  int32_t GetFrameStamp() const { return m_frameStamp; }
  // Batches that got something this frame, in the order their materials were
  // first submitted to the block.
  std::vector<CPIVBlock*> GetFrameBatches() const;
  // Every batch the block ever made, one per material.
  size_t GetBatchCount() const { return m_batches.size(); }

 private:
  struct Batch {
    CPSmartPtr<CPMaterial> material;
    std::unique_ptr<CPIVBlock> batch;
    bool inFrame = false;
  };

  void Submit(CPRenderable* renderable);

  std::unique_ptr<CPIVertexBuffer> m_buffer;
  // Indices into m_batches of this frame's batches, in submission order.
  std::vector<size_t> m_frameBatches;
  std::vector<Batch> m_batches;
  std::unordered_map<const CPMaterial*, size_t> m_batchIndex;
  bool m_dirty = true;
  int m_ringCount = 0;
  int32_t m_frameStamp = 0;
  bool m_static = false;
};
