/*
 * Makes, locks, unlocks and releases the ring's buffer pairs; the fill code in the companion file
 * writes between a Lock and its Unlock by advancing the cursors Lock sets. Lock and Unlock must
 * alternate: Lock refuses while locked, and Unlock does nothing unless locked. Each Unlock moves
 * m_slot on, so the next Lock with slot -1 takes the following pair. Static rings keep their
 * written totals across locks, so each new lock writes behind the geometry already in the pair.
 */
#include "Render/PIVertexBuffer.h"

#include "Render/PDevice.h"
#include "Render/PRenderable.h"

namespace {

const char kSource[] = "Render\\PIVertexBuffer";

}  // namespace

// A count of zero or less gives an empty ring: every slot query returns null, so Lock fails.
CPIVertexBuffer::CPIVertexBuffer(int count)
    : m_vertexBuffers(size_t(count > 0 ? count : 0)),
      m_indexBuffers(size_t(count > 0 ? count : 0)),
      m_count(count > 0 ? count : 0) {}

CPIVertexBuffer::~CPIVertexBuffer() {
  ReleaseBuffers();
}

IGfxVertexBuffer* CPIVertexBuffer::GetVertexBuffer(int slot) const {
  return slot >= 0 && slot < m_count ? m_vertexBuffers[slot].get() : nullptr;
}

IGfxIndexBuffer* CPIVertexBuffer::GetIndexBuffer(int slot) const {
  return slot >= 0 && slot < m_count ? m_indexBuffers[slot].get() : nullptr;
}

bool CPIVertexBuffer::Create(bool isStatic, int vertexCapacity, int indexCapacity) {
  m_slot = 0;
  // Only pair 0 is checked to tell whether the ring was made; m_slot is reset even when this
  // returns false.
  if (m_count > 0 && (m_vertexBuffers[0] || m_indexBuffers[0])) {
    return false;
  }
  // Create(false, 0, 0) gives 0x10000 vertices and 0x40000 indices per pair, so each vertex buffer
  // is 0x10000 * sizeof(CPVertex) bytes.
  m_vertexCapacity = vertexCapacity > 0 ? vertexCapacity : kDefaultVertexCapacity;
  m_indexCapacity = indexCapacity > 0 ? indexCapacity : kDefaultIndexCapacity;
  m_indicesWritten = 0;
  m_verticesWritten = 0;
  m_static = isStatic;
  // Dynamic pairs add USAGE_DYNAMIC, matching the LOCK_DISCARD that Lock uses for them.
  const uint32_t vertexUsage = isStatic ? USAGE_WRITEONLY | USAGE_DONOTCLIP
                                        : USAGE_DYNAMIC | USAGE_WRITEONLY | USAGE_DONOTCLIP;
  const uint32_t indexUsage = isStatic ? USAGE_WRITEONLY : USAGE_DYNAMIC | USAGE_WRITEONLY;
  bool result = true;
  // A failed buffer does not stop the loop; its slot stays null and Lock on that pair fails.
  for (int i = 0; i < m_count; ++i) {
    GfxResult hr =
        g_Device ? g_Device->CreateVertexBuffer(uint32_t(m_vertexCapacity) * sizeof(CPVertex),
                                                vertexUsage, kVertexFormat, &m_vertexBuffers[i])
                 : kGfxInvalidCall;
    if (GfxFailed(hr)) {
      ReportDeviceError(kSource, __LINE__, hr);
      result = false;
    }
    hr = g_Device ? g_Device->CreateIndexBuffer(uint32_t(m_indexCapacity) * sizeof(uint16_t),
                                                indexUsage, &m_indexBuffers[i])
                  : kGfxInvalidCall;
    if (GfxFailed(hr)) {
      ReportDeviceError(kSource, __LINE__, hr);
      result = false;
    }
  }
  return result;
}

bool CPIVertexBuffer::Lock(int vertexCount, int indexCount, bool lockVertices, int slot) {
  if (m_locked) {
    return false;
  }
  // With -1 the pair is the one the last Unlock moved to.
  if (slot != -1) {
    if (slot < 0 || slot >= m_count) {
      return false;
    }
    m_slot = slot;
  }
  IGfxVertexBuffer* vertices = GetVertexBuffer(m_slot);
  IGfxIndexBuffer* indices = GetIndexBuffer(m_slot);
  if (!vertices || !indices) {
    return false;
  }
  const uint32_t flags = m_static ? LOCK_NOSYSLOCK : LOCK_DISCARD | LOCK_NOSYSLOCK;
  // Static example: after AddStatic wrote 100 vertices, the lock starts 100 * sizeof(CPVertex)
  // bytes in; dynamic locks always start at 0.
  const uint32_t vertexOffset = m_static ? uint32_t(m_staticVertexTotal) * sizeof(CPVertex) : 0;
  const uint32_t indexOffset = m_static ? uint32_t(m_staticIndexTotal) * sizeof(uint16_t) : 0;
  m_indicesWritten = 0;
  m_verticesWritten = 0;
  m_vertexWrite = nullptr;
  m_indexWrite = nullptr;
  if (lockVertices) {
    void* data = nullptr;
    const GfxResult hr = vertices->Lock(
        vertexOffset, uint32_t(vertexCount > 0 ? vertexCount : 0) * sizeof(CPVertex), &data, flags);
    if (GfxFailed(hr)) {
      ReportDeviceError(kSource, __LINE__, hr);
      return false;
    }
    m_vertexWrite = static_cast<CPVertex*>(data);
  }
  void* data = nullptr;
  const GfxResult hr = indices->Lock(
      indexOffset, uint32_t(indexCount > 0 ? indexCount : 0) * sizeof(uint16_t), &data, flags);
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    // Releases the vertex lock taken above, so a failed Lock leaves nothing locked.
    if (lockVertices) {
      vertices->Unlock();
    }
    m_vertexWrite = nullptr;
    return false;
  }
  m_indexWrite = static_cast<uint16_t*>(data);
  m_vertexBase = m_vertexWrite;
  m_indexBase = m_indexWrite;
  if (m_static) {
    // The static geometry already written stays; the lock covers only what
    // lies behind it.
    m_verticesWritten = m_staticVertexTotal;
    m_indicesWritten = m_staticIndexTotal;
  }
  m_lockedVertices = lockVertices;
  // NextPair and RewriteStatics lock with both counts 0, so their unlocks report only the bytes
  // the cursors advanced.
  m_lockedWhole = vertexCount <= 0 && indexCount <= 0;
  m_locked = true;
  // NextPair refuses to move on once this reaches m_count.
  ++m_pairsUsed;
  return true;
}

bool CPIVertexBuffer::Unlock(bool unlockVertices) {
  if (!m_locked) {
    return false;
  }
  // A whole-buffer lock is written from its start by the fills only: the
  // cursors tell how much of it holds data.
  const auto vertexBytes = uint32_t((m_vertexWrite - m_vertexBase) * sizeof(CPVertex));
  const auto indexBytes = uint32_t((m_indexWrite - m_indexBase) * sizeof(uint16_t));
  // Without lockVertices the vertex buffer was never locked, so callers pass the same flag here.
  if (unlockVertices && m_vertexBuffers[m_slot]) {
    if (m_lockedWhole) {
      m_vertexBuffers[m_slot]->UnlockWritten(vertexBytes);
    } else {
      m_vertexBuffers[m_slot]->Unlock();
    }
  }
  if (m_indexBuffers[m_slot]) {
    if (m_lockedWhole) {
      m_indexBuffers[m_slot]->UnlockWritten(indexBytes);
    } else {
      m_indexBuffers[m_slot]->Unlock();
    }
  }
  // With three pairs the slot runs 0, 1, 2, 0.
  m_slot = m_slot + 1 >= m_count ? 0 : m_slot + 1;
  m_locked = false;
  m_lockedVertices = false;
  m_vertexWrite = m_vertexBase = nullptr;
  m_indexWrite = m_indexBase = nullptr;
  return true;
}

void CPIVertexBuffer::ReleaseBuffers() {
  // A pair still locked is unlocked before its buffers are dropped; m_slot is left as it is.
  if (m_locked) {
    if (m_lockedVertices && m_vertexBuffers[m_slot]) {
      m_vertexBuffers[m_slot]->Unlock();
    }
    if (m_indexBuffers[m_slot]) {
      m_indexBuffers[m_slot]->Unlock();
    }
    m_locked = false;
    m_lockedVertices = false;
  }
  m_vertexWrite = m_vertexBase = nullptr;
  m_indexWrite = m_indexBase = nullptr;
  for (auto& buffer : m_vertexBuffers) {
    buffer.reset();
  }
  for (auto& buffer : m_indexBuffers) {
    buffer.reset();
  }
}

void CPIVertexBuffer::OnLostDevice() {
  ReleaseBuffers();
}

void CPIVertexBuffer::OnResetDevice() {
  // After ReleaseBuffers pair 0 is empty, so Create makes the pairs again; only static rings then
  // write their remembered renderables back.
  if (Create(m_static, m_vertexCapacity, m_indexCapacity) && m_static) {
    RewriteStatics();
  }
}
