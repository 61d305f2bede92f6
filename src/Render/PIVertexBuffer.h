// A ring of vertex and index buffer pairs for geometry that changes every
// frame. Each fill locks one whole pair (discarding what it held), writes
// behind what is already written, unlocks, and moves the ring on, so
// consecutive frames write different pairs. Buffers are made on the renderer's
// device (g_Device); a device loss releases them and the reset makes them again
// at the same sizes, empty. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Render/PDeviceObject.h"
#include "Render/PVertex.h"
#include "engine/PObject.h"
#include "platform/gfx/GfxDevice.h"

class CPIVBlock;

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
  void ReleaseBuffers();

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

 protected:
  // The write cursor; the fill of a batch advances both pairs together.
  CPVertex* m_vertexWrite = nullptr;
  uint16_t* m_indexWrite = nullptr;
  CPVertex* m_vertexBase = nullptr;
  uint16_t* m_indexBase = nullptr;
  int m_indicesWritten = 0;
  int m_verticesWritten = 0;
};
