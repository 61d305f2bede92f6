// A mesh whose vertices never change, kept once in device buffers and shared
// by every render object drawn from it (CPRender::GetStaticMesh). The buffers
// are its only copy of the data: a device reset here rebuilds only the back
// buffer, so they live, unchanged, as long as the mesh. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "Render/PVertex.h"
#include "platform/gfx/GfxDevice.h"

class CPStaticMesh {
 public:
  // Makes the buffers on the renderer's device and copies the data in.
  // Without a device, or with no vertex or no index, the mesh has no buffers
  // and draws nothing.
  CPStaticMesh(const CPVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);

  // Null when the mesh has nothing to draw.
  IGfxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
  IGfxIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }
  int GetVertexCount() const { return m_vertexCount; }
  // Index count / 3.
  int GetTriangleCount() const { return m_triangleCount; }

  // Where the grouping of a batch's objects by mesh (CPIVertexBuffer) keeps
  // this mesh's group: the pass that last met the mesh and its group there.
  struct GroupMark {
    uint64_t pass = 0;
    uint32_t group = 0;
  };
  GroupMark& GetGroupMark() { return m_groupMark; }

 private:
  void CreateBuffers(const CPVertex* vertices, const uint16_t* indices, int indexCount);

  std::unique_ptr<IGfxVertexBuffer> m_vertexBuffer;
  std::unique_ptr<IGfxIndexBuffer> m_indexBuffer;
  int m_vertexCount = 0;
  int m_triangleCount = 0;
  GroupMark m_groupMark;
};
