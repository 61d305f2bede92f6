// Writing render-block batches into the ring.
#include <algorithm>
#include <utility>

#include "Render/PIVertexBuffer.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Render/PStaticMesh.h"

namespace {

// One draw addresses at most this many vertices with 16-bit indices.
constexpr int kMaxVertices = 0x10000;
constexpr int kMaxIndices = 0x40000;

}  // namespace

bool CPIVertexBuffer::CollectStatic(CPRenderable* renderable) {
  if (!renderable->IsStatic()) {
    return false;
  }
  CPRenderObject* object = renderable->AsMesh();
  if (object && object->GetStaticMesh()) {
    m_found.push_back({object->GetStaticMesh(), object});
  }
  return true;
}

// Mesh by mesh in the order each mesh was first found, each mesh's objects in
// the order found. Each mesh notes its group number for this pass, so the
// objects are grouped by counting, with no search of the groups and no sort:
// a batch may hold hundreds of meshes.
void CPIVertexBuffer::SetStaticObjects(std::vector<CPSmartPtr<CPRenderObject>>* staticObjects) {
  staticObjects->clear();
  if (m_found.empty()) {
    return;
  }
  // Shared by every buffer: a mesh may be drawn from several blocks.
  static uint64_t lastPass = 0;
  const uint64_t pass = ++lastPass;
  const std::vector<StaticFound>& found = m_found;
  std::vector<uint32_t>& groupOf = m_groupOf;
  std::vector<uint32_t>& next = m_groupNext;  // sizes, then each group's next place
  groupOf.resize(found.size());
  next.clear();
  // The objects of one mesh mostly follow each other: the mesh is read only
  // when it changes.
  const CPStaticMesh* mesh = nullptr;
  uint32_t group = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].mesh != mesh) {
      mesh = found[i].mesh;
      CPStaticMesh::GroupMark& mark = found[i].mesh->GetGroupMark();
      if (mark.pass != pass) {
        mark = {pass, uint32_t(next.size())};
        next.push_back(0);
      }
      group = mark.group;
    }
    groupOf[i] = group;
    ++next[group];
  }
  uint32_t place = 0;
  for (uint32_t& size : next) {
    place += std::exchange(size, place);
  }
  std::vector<uint32_t>& order = m_byMesh;
  order.resize(found.size());
  for (uint32_t i = 0; i < found.size(); ++i) {
    order[next[groupOf[i]]++] = i;
  }
  staticObjects->reserve(found.size());
  for (const uint32_t i : order) {
    staticObjects->emplace_back(found[i].object);
  }
}

void CPIVertexBuffer::ResetWritten() {
  m_indicesWritten = 0;
  m_verticesWritten = 0;
  m_pairsUsed = m_locked ? 1 : 0;
}

CPIVertexBuffer::PairLimits CPIVertexBuffer::Limits() const {
  // Bounded by the buffers' own sizes as well, should they be smaller.
  return {std::min(kMaxVertices, m_vertexCapacity), std::min(kMaxIndices, m_indexCapacity)};
}

bool CPIVertexBuffer::Fits(int vertices, int indices, const PairLimits& limits) const {
  return m_verticesWritten + vertices < limits.vertices &&
         m_indicesWritten + indices < limits.indices;
}

bool CPIVertexBuffer::NextPair() {
  // Every pair of the ring used this frame: wrapping would overwrite batches
  // not drawn yet.
  if (m_pairsUsed >= m_count) {
    return false;
  }
  Unlock(true);
  return Lock(0, 0, true, -1);
}

CPBatchRange CPIVertexBuffer::OpenRange() const {
  CPBatchRange range;
  range.vertexBuffer = GetVertexBuffer(m_slot);
  range.indexBuffer = GetIndexBuffer(m_slot);
  range.startVertex = m_verticesWritten;
  range.startIndex = m_indicesWritten;
  return range;
}

CPIVertexBuffer::Room CPIVertexBuffer::MakeRoom(int vertices, int indices, const PairLimits& limits,
                                                CPIVBlock& batch, CPBatchRange& range) {
  if (Fits(vertices, indices, limits)) {
    return Room::kHere;
  }
  if (range.vertexCount > 0) {
    batch.m_ranges.push_back(range);
  }
  range.vertexCount = range.indexCount = 0;
  const bool moved = NextPair();
  if (!moved && !m_locked) {
    return Room::kNone;
  }
  range = OpenRange();
  return moved ? Room::kHere : Room::kSkip;
}

void CPIVertexBuffer::Write(CPRenderable& renderable, int vertices, int indices,
                            CPBatchRange& range) {
  renderable.Fill(m_vertexWrite, m_indexWrite, uint16_t(m_verticesWritten), false);
  m_vertexWrite += vertices;
  m_indexWrite += indices;
  m_verticesWritten += vertices;
  m_indicesWritten += indices;
  range.vertexCount += vertices;
  range.indexCount += indices;
}

void CPIVertexBuffer::WriteRenderables(CPIVBlock& batch, const PairLimits& limits) {
  int totalVertices = 0;
  int totalIndices = 0;
  CPBatchRange range = OpenRange();
  for (const CPSmartPtr<CPRenderable>& held : batch.m_renderables) {
    // One lookup of the smart pointer, not one per call.
    CPRenderable* renderable = held.Get();
    if (!renderable) {
      continue;  // deleted since it was submitted
    }
    if (CollectStatic(renderable)) {
      continue;
    }
    const int ic = renderable->GetIndexCount();
    const int vc = renderable->GetVertexCount();
    // Nothing to draw, or more than one draw can address.
    if (vc <= 0 || ic < 0 || vc >= limits.vertices || ic >= limits.indices) {
      continue;
    }
    const Room room = MakeRoom(vc, ic, limits, batch, range);
    if (room == Room::kNone) {
      break;
    }
    if (room == Room::kSkip) {
      continue;
    }
    Write(*renderable, vc, ic, range);
    totalVertices += vc;
    totalIndices += ic;
  }
  if (range.vertexCount > 0) {
    batch.m_ranges.push_back(range);
  }
  batch.m_vertexCount = totalVertices;
  batch.m_indexCount = totalIndices;
}

bool CPIVertexBuffer::FillBlock(CPIVBlock& batch) {
  if (batch.m_vertexCount == 0 && batch.m_renderables.empty()) {
    return false;
  }
  if (!m_locked || !m_vertexWrite) {
    return false;
  }
  const PairLimits limits = Limits();
  // A batch that fits into a pair is never split; one that fits into no pair
  // starts where it is.
  const bool anyPairFits =
      batch.m_vertexCount < limits.vertices && batch.m_indexCount < limits.indices;
  if (!Fits(batch.m_vertexCount, batch.m_indexCount, limits) && anyPairFits && !NextPair() &&
      !m_locked) {
    return false;
  }
  batch.m_ranges.clear();
  m_found.clear();
  WriteRenderables(batch, limits);
  SetStaticObjects(&batch.m_staticObjects);
  batch.m_filled = true;
  return true;
}

bool CPIVertexBuffer::AddStatic(CPRenderable* renderable) {
  if (!m_static || !m_locked || !m_vertexWrite || !renderable || renderable->IsStatic()) {
    return false;
  }
  const int vc = renderable->GetVertexCount();
  const int ic = renderable->GetIndexCount();
  if (vc <= 0 || ic < 0 || FindStatic(renderable)) {
    return false;
  }
  // Every index must address its vertex in 16 bits, and nothing may be
  // written past the buffers.
  if (m_verticesWritten + vc > std::min(kMaxVertices, m_vertexCapacity) ||
      m_indicesWritten + ic > std::min(kMaxIndices, m_indexCapacity)) {
    return false;
  }
  CPStaticPlace place;
  place.startVertex = m_verticesWritten;
  place.vertexCount = vc;
  place.startIndex = m_indicesWritten;
  place.indexCount = ic;
  renderable->Fill(m_vertexWrite, m_indexWrite, uint16_t(m_verticesWritten), true);
  m_vertexWrite += vc;
  m_indexWrite += ic;
  m_verticesWritten += vc;
  m_indicesWritten += ic;
  m_staticVertexTotal = m_verticesWritten;
  m_staticIndexTotal = m_indicesWritten;
  m_staticIndex[renderable] = m_statics.size();
  m_statics.push_back({renderable, place});
  return true;
}

const CPStaticPlace* CPIVertexBuffer::FindStatic(const CPRenderable* renderable) const {
  const auto found = m_staticIndex.find(renderable);
  if (found == m_staticIndex.end()) {
    return nullptr;
  }
  // The address of a deleted renderable may belong to a new one.
  const StaticEntry& entry = m_statics[found->second];
  return entry.renderable.Get() == renderable ? &entry.place : nullptr;
}

bool CPIVertexBuffer::FillStaticBlock(CPIVBlock& batch) {
  if (batch.m_renderables.empty()) {
    return false;
  }
  m_found.clear();
  std::vector<CPStaticPlace>& places = m_places;
  places.clear();
  for (const CPSmartPtr<CPRenderable>& renderable : batch.m_renderables) {
    CPRenderable* held = renderable.Get();
    if (!held || CollectStatic(held)) {
      continue;
    }
    if (const CPStaticPlace* place = FindStatic(held)) {
      places.push_back(*place);
    }
  }
  std::sort(places.begin(), places.end(), [](const CPStaticPlace& a, const CPStaticPlace& b) {
    return a.startIndex < b.startIndex;
  });
  batch.m_ranges.clear();
  int totalVertices = 0;
  int totalIndices = 0;
  for (const CPStaticPlace& place : places) {
    CPBatchRange* last = batch.m_ranges.empty() ? nullptr : &batch.m_ranges.back();
    if (last && last->startVertex + last->vertexCount == place.startVertex &&
        last->startIndex + last->indexCount == place.startIndex) {
      last->vertexCount += place.vertexCount;
      last->indexCount += place.indexCount;
    } else {
      CPBatchRange range;
      range.vertexBuffer = GetVertexBuffer(0);
      range.indexBuffer = GetIndexBuffer(0);
      range.startVertex = place.startVertex;
      range.startIndex = place.startIndex;
      range.vertexCount = place.vertexCount;
      range.indexCount = place.indexCount;
      batch.m_ranges.push_back(range);
    }
    totalVertices += place.vertexCount;
    totalIndices += place.indexCount;
  }
  batch.m_vertexCount = totalVertices;
  batch.m_indexCount = totalIndices;
  SetStaticObjects(&batch.m_staticObjects);
  batch.m_filled = true;
  return true;
}

void CPIVertexBuffer::RewriteStatics() {
  std::vector<StaticEntry> written = std::move(m_statics);
  m_statics.clear();
  m_staticIndex.clear();
  m_staticVertexTotal = 0;
  m_staticIndexTotal = 0;
  if (!Lock(0, 0, true, 0)) {
    return;
  }
  // In the same order, so every renderable lands where it was.
  for (const StaticEntry& entry : written) {
    if (CPRenderable* renderable = entry.renderable.Get()) {
      AddStatic(renderable);
    }
  }
  Unlock(true);
}
