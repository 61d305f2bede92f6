// Writing render-block batches into the ring.
#include <algorithm>
#include <utility>

#include "Render/PIVertexBuffer.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"

namespace {

// One draw addresses at most this many vertices with 16-bit indices.
constexpr int kMaxVertices = 0x10000;
constexpr int kMaxIndices = 0x40000;

}  // namespace

void CPIVertexBuffer::ResetWritten() {
  m_indicesWritten = 0;
  m_verticesWritten = 0;
  m_pairsUsed = m_locked ? 1 : 0;
}

bool CPIVertexBuffer::FillBlock(CPIVBlock& batch) {
  if (batch.m_vertexCount == 0 && batch.m_renderables.empty()) {
    return false;
  }
  if (!m_locked || !m_vertexWrite) {
    return false;
  }
  // Bounded by the buffers' own sizes as well, should they be smaller.
  const int vertexLimit = std::min(kMaxVertices, m_vertexCapacity);
  const int indexLimit = std::min(kMaxIndices, m_indexCapacity);
  const auto fits = [&](int vertices, int indices) {
    return m_verticesWritten + vertices < vertexLimit && m_indicesWritten + indices < indexLimit;
  };
  // Unlocks this pair and locks the next one, unless every pair of the ring
  // was used this frame: wrapping would overwrite batches not drawn yet.
  const auto nextPair = [&] {
    if (m_pairsUsed >= m_count) {
      return false;
    }
    Unlock(true);
    return Lock(0, 0, true, -1);
  };
  const auto openRange = [&] {
    CPBatchRange range;
    range.vertexBuffer = GetVertexBuffer(m_slot);
    range.indexBuffer = GetIndexBuffer(m_slot);
    range.startVertex = m_verticesWritten;
    range.startIndex = m_indicesWritten;
    return range;
  };

  // A batch that fits into a pair is never split; one that fits into no pair
  // starts where it is.
  const bool anyPairFits = batch.m_vertexCount < vertexLimit && batch.m_indexCount < indexLimit;
  if (!fits(batch.m_vertexCount, batch.m_indexCount) && anyPairFits && !nextPair() && !m_locked) {
    return false;
  }

  batch.m_ranges.clear();
  int totalVertices = 0;
  int totalIndices = 0;
  std::vector<std::pair<CPStaticMesh*, std::vector<CPSmartPtr<CPRenderObject>>>> statics;
  CPBatchRange range = openRange();
  for (const CPSmartPtr<CPRenderable>& renderable : batch.m_renderables) {
    if (!renderable) {
      continue;  // deleted since it was submitted
    }
    if (renderable->IsStatic()) {
      auto* object = dynamic_cast<CPRenderObject*>(renderable.Get());
      if (object && object->GetStaticMesh()) {
        const auto mesh = std::find_if(statics.begin(), statics.end(), [&](const auto& entry) {
          return entry.first == object->GetStaticMesh();
        });
        if (mesh == statics.end()) {
          statics.push_back({object->GetStaticMesh(), {object}});
        } else {
          mesh->second.push_back(object);
        }
      }
      continue;
    }
    const int ic = renderable->GetIndexCount();
    const int vc = renderable->GetVertexCount();
    // Nothing to draw, or more than one draw can address.
    if (vc <= 0 || ic < 0 || vc >= vertexLimit || ic >= indexLimit) {
      continue;
    }
    if (!fits(vc, ic)) {
      if (range.vertexCount > 0) {
        batch.m_ranges.push_back(range);
      }
      range.vertexCount = range.indexCount = 0;
      if (!nextPair()) {
        if (!m_locked) {
          break;
        }
        range = openRange();
        continue;
      }
      range = openRange();
    }
    renderable->Fill(m_vertexWrite, m_indexWrite, uint16_t(m_verticesWritten), false);
    m_vertexWrite += vc;
    m_indexWrite += ic;
    m_verticesWritten += vc;
    m_indicesWritten += ic;
    range.vertexCount += vc;
    range.indexCount += ic;
    totalVertices += vc;
    totalIndices += ic;
  }
  if (range.vertexCount > 0) {
    batch.m_ranges.push_back(range);
  }
  batch.m_vertexCount = totalVertices;
  batch.m_indexCount = totalIndices;
  batch.m_staticObjects.clear();
  for (auto& [mesh, objects] : statics) {
    batch.m_staticObjects.insert(batch.m_staticObjects.end(), objects.begin(), objects.end());
  }
  batch.m_filled = true;
  return true;
}
