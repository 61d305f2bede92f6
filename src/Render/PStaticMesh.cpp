#include "Render/PStaticMesh.h"

#include <algorithm>
#include <cstring>

#include "Render/PDevice.h"

namespace {

const char kSource[] = "Render\\PRender";

}  // namespace

CPStaticMesh::CPStaticMesh(const CPVertex* vertices, int vertexCount, const uint16_t* indices,
                           int indexCount)
    : m_vertexCount(std::max(vertexCount, 0)),
      m_triangleCount(std::max(indexCount, 0) / 3),
      m_vertices(vertices, vertices + m_vertexCount),
      m_indices(indices, indices + std::max(indexCount, 0)) {
  CreateBuffers();
}

void CPStaticMesh::CreateBuffers() {
  if (!g_Device || m_vertices.empty() || m_indices.empty()) {
    return;
  }
  const uint32_t vertexBytes = uint32_t(m_vertices.size() * sizeof(CPVertex));
  const uint32_t indexBytes = uint32_t(m_indices.size() * sizeof(uint16_t));
  GfxResult hr =
      g_Device->CreateVertexBuffer(vertexBytes, USAGE_WRITEONLY, kVertexFormat, &m_vertexBuffer);
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    return;
  }
  hr = g_Device->CreateIndexBuffer(indexBytes, USAGE_WRITEONLY, &m_indexBuffer);
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    m_vertexBuffer.reset();
    return;
  }
  void* data = nullptr;
  if (GfxFailed(m_vertexBuffer->Lock(0, 0, &data, 0))) {
    OnLostDevice();
    return;
  }
  std::memcpy(data, m_vertices.data(), vertexBytes);
  m_vertexBuffer->Unlock();
  if (GfxFailed(m_indexBuffer->Lock(0, 0, &data, 0))) {
    OnLostDevice();
    return;
  }
  std::memcpy(data, m_indices.data(), indexBytes);
  m_indexBuffer->Unlock();
}

void CPStaticMesh::OnLostDevice() {
  m_vertexBuffer.reset();
  m_indexBuffer.reset();
}

void CPStaticMesh::OnResetDevice() {
  if (!m_vertexBuffer) {
    CreateBuffers();
  }
}
