// A mesh whose vertices never change, kept once in device buffers and shared
// by every render object drawn from it (CPRender::GetStaticMesh). It keeps a
// copy of its vertices and indices, so a device reset, which takes the buffers
// away, makes them again with the same contents. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Render/PDeviceObject.h"
#include "Render/PVertex.h"
#include "platform/gfx/GfxDevice.h"

class CPStaticMesh : public CPDeviceObject {
 public:
  // Copies the data and makes the buffers on the renderer's device. Without a
  // device, or with no vertex or no index, the mesh has no buffers and draws
  // nothing.
  CPStaticMesh(const CPVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);

  void OnLostDevice() override;
  void OnResetDevice() override;

  // Null when the mesh has nothing to draw or the device took them away.
  IGfxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
  IGfxIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }
  int GetVertexCount() const { return m_vertexCount; }
  // Index count / 3.
  int GetTriangleCount() const { return m_triangleCount; }
  const std::vector<CPVertex>& GetVertices() const { return m_vertices; }
  const std::vector<uint16_t>& GetIndices() const { return m_indices; }

 private:
  void CreateBuffers();

  std::unique_ptr<IGfxVertexBuffer> m_vertexBuffer;
  std::unique_ptr<IGfxIndexBuffer> m_indexBuffer;
  int m_vertexCount = 0;
  int m_triangleCount = 0;
  std::vector<CPVertex> m_vertices;
  std::vector<uint16_t> m_indices;
};
