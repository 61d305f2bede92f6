/*
 * Copies a mesh's vertices and 16-bit indices once into write-only device buffers. The constructor
 * clamps negative counts to 0 and derives the triangle count by integer division, so 7 indices
 * give 2 triangles, before CreateBuffers makes the vertex buffer, then the index buffer, then
 * locks and fills each in turn. Any failure along the way leaves both buffers null, so the mesh
 * draws nothing rather than drawing half-built data.
 */
#include "Render/PStaticMesh.h"

#include <algorithm>
#include <cstring>

#include "Render/PDevice.h"

namespace {

const char kSource[] = "Render\\PRender";

}  // namespace

CPStaticMesh::CPStaticMesh(const CPVertex* vertices, int vertexCount, const uint16_t* indices,
                           int indexCount)
    : m_vertexCount(std::max(vertexCount, 0)), m_triangleCount(std::max(indexCount, 0) / 3) {
  CreateBuffers(vertices, indices, std::max(indexCount, 0));
}

void CPStaticMesh::CreateBuffers(const CPVertex* vertices, const uint16_t* indices,
                                 int indexCount) {
  if (!g_Device || m_vertexCount == 0 || indexCount == 0 || !vertices || !indices) {
    return;
  }
  const uint32_t vertexBytes = uint32_t(size_t(m_vertexCount) * sizeof(CPVertex));
  const uint32_t indexBytes = uint32_t(size_t(indexCount) * sizeof(uint16_t));
  GfxResult hr =
      g_Device->CreateVertexBuffer(vertexBytes, USAGE_WRITEONLY, kVertexFormat, &m_vertexBuffer);
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    return;
  }
  hr = g_Device->CreateIndexBuffer(indexBytes, USAGE_WRITEONLY, &m_indexBuffer);
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    // The vertex buffer is dropped with the index buffer so that callers never see one buffer
    // without the other.
    m_vertexBuffer.reset();
    return;
  }
  void* data = nullptr;
  if (GfxFailed(m_vertexBuffer->Lock(0, 0, &data, 0))) {
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
    return;
  }
  // vertexBytes was computed from the clamped count, so exactly m_vertexCount records are copied.
  std::memcpy(data, vertices, vertexBytes);
  m_vertexBuffer->Unlock();
  if (GfxFailed(m_indexBuffer->Lock(0, 0, &data, 0))) {
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
    return;
  }
  std::memcpy(data, indices, indexBytes);
  m_indexBuffer->Unlock();
}
