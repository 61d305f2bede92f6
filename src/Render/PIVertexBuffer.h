// A ring of vertex and index buffer pairs for geometry that changes every
// frame, or (static) one pair that static geometry is written into once. Each fill locks one whole
// pair (discarding what it held), writes behind what is already written, unlocks, and moves the
// ring on, so consecutive frames write different pairs. Buffers are made on the renderer's device
// (g_Device); a device loss releases them and the reset makes them again at the same sizes, empty.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Render/PDeviceObject.h"
#include "Render/PVertex.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/gfx/GfxDevice.h"

struct CPBatchRange;
class CPIVBlock;
class CPRenderObject;
class CPRenderable;
class CPStaticMesh;

// Where a renderable written once into static buffers lies: its vertices and
// its indices (which already include the start vertex).
struct CPStaticPlace {
  int startVertex = 0;
  int vertexCount = 0;
  int startIndex = 0;
  int indexCount = 0;
};

class CPIVertexBuffer : public CPObject, public CPDeviceObject {
 public:
  static constexpr int kDefaultVertexCapacity = 0x10000;
  static constexpr int kDefaultIndexCapacity = 0x40000;

  // A ring of `count` pairs; no buffer exists before Create.
  explicit CPIVertexBuffer(int count);
  ~CPIVertexBuffer() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPIVertexBuffer"; }

  // Makes every pair, with capacities in vertices and indices (0: the
  // defaults). False when the first pair already exists (nothing changes) or
  // when any buffer could not be made (each failure is reported; the others
  // are made). Moves the ring to pair 0.
  bool Create(bool isStatic, int vertexCapacity, int indexCapacity);
  // Locks pair `slot` (-1: the current one) for writing from its start; counts
  // of 0 lock whole buffers. Resets the written counts. False when already
  // locked, when the pair does not exist, or when a lock fails (reported;
  // nothing stays locked). Without lockVertices only the indices are written.
  bool Lock(int vertexCount, int indexCount, bool lockVertices, int slot);
  // Unlocks and moves the ring to the next pair. After a whole-buffer lock
  // only the records the fills wrote reach the device. False when not locked.
  bool Unlock(bool unlockVertices);

  void OnLostDevice() override;
  void OnResetDevice() override;

  // Writes the batch's renderables behind what the locked pair holds (moving
  // on to the next pair first when the whole batch would not fit) and records
  // where they went. A batch bigger than a pair goes on into further pairs as
  // further ranges, as long as the ring has pairs this frame has not used; what
  // does not fit then is left out. False when the batch is empty or nothing
  // could be locked.
  bool FillBlock(CPIVBlock& batch);
  // Zeroes the written counts and the count of pairs used since the last reset.
  void ResetWritten();

  // Static buffers only, while locked with the vertices: writes the
  // renderable's vertices and indices once, behind everything written before
  // (also in earlier locks), and remembers where. False, writing nothing, for
  // a renderable without vertices, one already written, one drawn from a
  // shared static mesh, or one that no longer fits into the pair. What was
  // written is written again after a device reset.
  bool AddStatic(CPRenderable* renderable);
  // Where AddStatic wrote the renderable; null when it did not (or the
  // renderable was deleted since).
  const CPStaticPlace* FindStatic(const CPRenderable* renderable) const;
  // Fills a batch of a static block: its renderables' places become its
  // ranges (places that follow each other are drawn as one), and those drawn
  // from shared static meshes its static-mesh list. Renderables that were not
  // written are left out. False for an empty batch.
  bool FillStaticBlock(CPIVBlock& batch);
  int GetStaticVertexTotal() const { return m_staticVertexTotal; }
  int GetStaticIndexTotal() const { return m_staticIndexTotal; }
  // Pairs locked since the last ResetWritten.
  int GetPairsUsed() const { return m_pairsUsed; }

  int GetSlot() const { return m_slot; }
  int GetCount() const { return m_count; }
  bool IsStatic() const { return m_static; }
  bool IsLocked() const { return m_locked; }
  int GetVertexCapacity() const { return m_vertexCapacity; }
  int GetIndexCapacity() const { return m_indexCapacity; }
  // Null for a pair that does not exist.
  IGfxVertexBuffer* GetVertexBuffer(int slot) const;
  IGfxIndexBuffer* GetIndexBuffer(int slot) const;
  // The write cursor of the locked pair: the next free record and how many
  // were written since the lock. The vertex pointer is null when the lock left
  // the vertices out.
  CPVertex* GetVertexWrite() const { return m_vertexWrite; }
  uint16_t* GetIndexWrite() const { return m_indexWrite; }
  int GetVerticesWritten() const { return m_verticesWritten; }
  int GetIndicesWritten() const { return m_indicesWritten; }

 private:
  struct StaticEntry {
    CPSmartPtr<CPRenderable> renderable;
    CPStaticPlace place;
  };
  // A renderable drawn from a shared static mesh, as a fill found it.
  struct StaticFound {
    CPStaticMesh* mesh;
    CPRenderObject* object;
  };

  // The steps of FillBlock. What one draw of the locked pair can address.
  struct PairLimits {
    int vertices;
    int indices;
  };
  // Where a renderable goes: behind the range, nowhere (left out), or
  // nowhere and nothing after it either.
  enum class Room { kHere, kSkip, kNone };
  PairLimits Limits() const;
  bool Fits(int vertices, int indices, const PairLimits& limits) const;
  // Unlocks this pair and locks the next one, unless every pair of the ring
  // was used this frame.
  bool NextPair();
  // An empty range at the write cursor of the locked pair.
  CPBatchRange OpenRange() const;
  // Makes room for a renderable of this size: when it does not fit behind
  // the range, the range goes into the batch's ranges and a new one starts
  // in the next pair.
  Room MakeRoom(int vertices, int indices, const PairLimits& limits, CPIVBlock& batch,
                CPBatchRange& range);
  void Write(CPRenderable& renderable, int vertices, int indices, CPBatchRange& range);
  // Every renderable of the batch written, its ranges and totals recorded.
  void WriteRenderables(CPIVBlock& batch, const PairLimits& limits);
  // Notes a renderable drawn from a shared static mesh in m_found; false for
  // any other renderable.
  bool CollectStatic(CPRenderable* renderable);
  // The batch's static-mesh list from m_found.
  void SetStaticObjects(std::vector<CPSmartPtr<CPRenderObject>>* staticObjects);

  void ReleaseBuffers();
  // After a device reset: the static renderables written again where they were.
  void RewriteStatics();

  std::vector<std::unique_ptr<IGfxVertexBuffer>> m_vertexBuffers;
  std::vector<std::unique_ptr<IGfxIndexBuffer>> m_indexBuffers;
  int m_slot = 0;
  int m_count = 0;
  bool m_static = false;
  bool m_locked = false;
  bool m_lockedVertices = false;
  bool m_lockedWhole = false;
  int m_indexCapacity = 0;
  int m_vertexCapacity = 0;
  int m_pairsUsed = 0;
  // Static buffers: what was written once, in writing order, and how much.
  std::vector<StaticEntry> m_statics;
  std::unordered_map<const CPRenderable*, size_t> m_staticIndex;
  int m_staticVertexTotal = 0;
  int m_staticIndexTotal = 0;
  // Scratch lists of the fills, kept from fill to fill so that a frame's
  // fills allocate nothing once they have grown.
  std::vector<StaticFound> m_found;
  std::vector<uint32_t> m_byMesh;
  std::vector<uint32_t> m_groupOf;
  std::vector<uint32_t> m_groupNext;
  std::vector<CPStaticPlace> m_places;

 protected:
  // The write cursor; the fill of a batch advances both pairs together.
  CPVertex* m_vertexWrite = nullptr;
  uint16_t* m_indexWrite = nullptr;
  CPVertex* m_vertexBase = nullptr;
  uint16_t* m_indexBase = nullptr;
  int m_indicesWritten = 0;
  int m_verticesWritten = 0;
};
