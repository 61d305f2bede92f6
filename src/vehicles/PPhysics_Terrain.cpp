// The terrain grid of the road mesh and the terrain query the simulator asks.
#include <algorithm>
#include <cmath>

#include "Render/PRenderObject.h"
#include "engine/PLog.h"
#include "vehicles/PPhysics.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

// The reciprocal of the 7-unit cell side: multiplying by it gives a distance in cells.
constexpr float kInverseCellSize = 0.14285715f;
// Sixteen megabytes of cell starts; a road mesh needing more is refused
// rather than allocated.
constexpr int64_t kMaxGridCells = int64_t(1) << 22;

float Cross(const PVector2& u, const PVector2& v) {
  return u.x * v.y - u.y * v.x;
}
PVector2 Sub(const PVector2& a, const PVector2& b) {
  return {a.x - b.x, a.y - b.y};
}

bool SegmentsCross(const PVector2& p1, const PVector2& p2, const PVector2& p3, const PVector2& p4) {
  // Segments whose bounding boxes do not overlap are rejected before any cross product.
  if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x) ||
      std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y)) {
    return false;
  }
  // With P1 + t A = P3 + u B: u = cross(A, C) / d and t = cross(B, C) / d;
  // both must lie in [0, 1].
  const PVector2 a = Sub(p2, p1), b = Sub(p4, p3), c = Sub(p1, p3);
  const float d = Cross(a, b), alpha = Cross(a, c), beta = Cross(b, c);
  if (d > 0) {
    return alpha >= 0 && alpha <= d && beta >= 0 && beta <= d;
  }
  if (d < 0) {
    return alpha <= 0 && alpha >= d && beta <= 0 && beta >= d;
  }
  // With d zero the segments are parallel, and this test never reports a crossing.
  return false;
}

// Whether the square [lo, hi] and the triangle overlap in x and y.
bool SquareOverlapsTriangle(const PVector2& lo, const PVector2& hi, const PVector2 (&t)[3]) {
  // Three tests run in turn: a triangle corner inside the square, then a square corner on no
  // edge's left side, then any square side crossing any triangle edge.
  for (const PVector2& v : t) {
    if (v.x >= lo.x && v.x <= hi.x && v.y >= lo.y && v.y <= hi.y) {
      return true;
    }
  }
  const PVector2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
  for (const PVector2& p : corners) {
    bool leftOfNone = true;
    for (int e = 0; e < 3 && leftOfNone; ++e) {
      // A corner counts when every edge's cross product is zero or negative, that is, when it lies
      // right of or on all three edges.
      leftOfNone = Cross(Sub(t[(e + 1) % 3], t[e]), Sub(p, t[e])) <= 0;
    }
    if (leftOfNone) {
      return true;
    }
  }
  for (int s = 0; s < 4; ++s) {
    for (int e = 0; e < 3; ++e) {
      if (SegmentsCross(corners[s], corners[(s + 1) % 4], t[e], t[(e + 1) % 3])) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void CPPhysics::ClearTerrain() {
  m_cellStarts.clear();
  m_cellTriangles.clear();
  m_vertices.clear();
  m_triangles.clear();
  m_nx = m_ny = 0;
  m_gridOrigin = {};
}

bool CPPhysics::BuildTerrainGrid(CPGameObject* roadMesh) {
  // The old terrain goes first and the simulator is handed the query anew. A failed load therefore
  // leaves it with empty terrain rather than stale triangles.
  ClearTerrain();
  if (m_simulator) {
    InstallTerrainQuery();
  }
  auto* mesh = roadMesh ? dynamic_cast<CPRenderObject*>(roadMesh->GetRenderObject()) : nullptr;
  // The name is used only in the log messages.
  const char* name = roadMesh ? roadMesh->GetName().c_str() : "";
  if (!mesh || mesh->ReadLocalVertices().empty() || mesh->ReadIndices().size() < 3) {
    CPLog::Instance().Write(0, "CPPhysics: road mesh \"%s\" has no triangles\n", name);
    return false;
  }
  // The road's world matrix is refreshed before its vertices are moved into world space.
  roadMesh->UpdateTransform();
  const PMatrix& world = roadMesh->GetWorldMatrix();
  PVector3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
  m_vertices.reserve(mesh->ReadLocalVertices().size());
  for (const CPVertex& vertex : mesh->ReadLocalVertices()) {
    const PVector3 p = Vec3TransformCoord(PVector3(vertex.x, vertex.y, vertex.z), world);
    m_vertices.push_back(PVector4(p, 1));
    lo = Vec3Minimize(lo, p);
    hi = Vec3Maximize(hi, p);
  }
  // Example: a road 100 units wide gives ceil(100 / 7) = 15 columns, and a zero-width side still
  // gets one.
  const int64_t nx = std::max<int64_t>(1, int64_t(std::ceil((hi.x - lo.x) * kInverseCellSize)));
  const int64_t ny = std::max<int64_t>(1, int64_t(std::ceil((hi.y - lo.y) * kInverseCellSize)));
  // Infinite spans, and grids over 1 << 22 cells, are refused, and everything built so far is
  // cleared.
  if (!std::isfinite(hi.x - lo.x) || !std::isfinite(hi.y - lo.y) || nx * ny > kMaxGridCells) {
    CPLog::Instance().Write(0, "CPPhysics: road mesh \"%s\" is too large for the terrain grid\n",
                            name);
    ClearTerrain();
    return false;
  }
  m_gridOrigin = lo;
  m_nx = int32_t(nx);
  m_ny = int32_t(ny);
  const std::vector<uint16_t>& indices = mesh->ReadIndices();
  // Indices beyond the last whole triangle are ignored: 10 indices give 3 triangles.
  const size_t triangleCount = indices.size() / 3;
  m_triangles.resize(triangleCount);
  for (size_t t = 0; t < triangleCount; ++t) {
    for (int c = 0; c < 3; ++c) {
      m_triangles[t].indices[c] = indices[t * 3 + size_t(c)];
    }
  }
  const int32_t dropped = FillGrid();
  if (dropped > 0) {
    CPLog::Instance().Write(
        0, "CPPhysics: road mesh \"%s\": %d cell entries over %d per cell left out\n", name,
        dropped, kMaxCellTriangles);
  }
  return true;
}

int32_t CPPhysics::FillGrid() {
  // Counted first and then filled, so that the lists take exactly their
  // entries' bytes.
  const size_t cells = size_t(m_nx) * size_t(m_ny);
  std::vector<uint32_t> counts(cells, 0);
  int32_t dropped = 0;
  for (size_t t = 0; t < m_triangles.size(); ++t) {
    ForEachCellOf(int32_t(t), [&](size_t cell) {
      // A cell's count stops at kMaxCellTriangles, and each further triangle in it is counted as
      // dropped.
      if (counts[cell] < uint32_t(kMaxCellTriangles)) {
        ++counts[cell];
      } else {
        ++dropped;
      }
    });
  }
  m_cellStarts.resize(cells + 1);
  m_cellStarts[0] = 0;
  for (size_t cell = 0; cell < cells; ++cell) {
    // Prefix sums turn counts into starts, and counts is reused as each cell's write cursor.
    // Example: counts 2, 0, 3 give starts 0, 2, 2, 5.
    m_cellStarts[cell + 1] = m_cellStarts[cell] + counts[cell];
    counts[cell] = m_cellStarts[cell];
  }
  m_cellTriangles.resize(m_cellStarts[cells]);
  for (size_t t = 0; t < m_triangles.size(); ++t) {
    ForEachCellOf(int32_t(t), [&](size_t cell) {
      // The fill visits triangles in the same order as the count, so a full cell keeps its
      // lowest-numbered triangles, in ascending order.
      if (counts[cell] < m_cellStarts[cell + 1]) {
        m_cellTriangles[counts[cell]++] = int32_t(t);
      }
    });
  }
  return dropped;
}

template <typename Visit>
void CPPhysics::ForEachCellOf(int32_t triangle, Visit visit) const {
  const PTerrainTriangle& record = m_triangles[size_t(triangle)];
  PVector2 corners[3];
  int32_t colLo = m_nx, colHi = -1, rowLo = m_ny, rowHi = -1;
  for (int c = 0; c < 3; ++c) {
    const int32_t v = record.indices[c];
    // A triangle with an index outside the vertices is placed in no cell.
    if (v < 0 || size_t(v) >= m_vertices.size()) {
      return;
    }
    const PVector4& p = m_vertices[size_t(v)];
    corners[c] = {p.x, p.y};
    const PVector2 cell = GetCellIndex(PVector3(p.x, p.y, p.z));
    colLo = std::min(colLo, int32_t(cell.x));
    colHi = std::max(colHi, int32_t(cell.x));
    rowLo = std::min(rowLo, int32_t(cell.y));
    rowHi = std::max(rowHi, int32_t(cell.y));
  }
  // The corners' cell range is widened by one cell each way and clamped to the grid; each square
  // in it is then tested for overlap.
  for (int32_t col = std::max(0, colLo - 1); col <= std::min(m_nx - 1, colHi + 1); ++col) {
    for (int32_t row = std::max(0, rowLo - 1); row <= std::min(m_ny - 1, rowHi + 1); ++row) {
      const PVector2 lo(m_gridOrigin.x + float(col) * kTerrainCellSize,
                        m_gridOrigin.y + float(row) * kTerrainCellSize);
      const PVector2 hi(lo.x + kTerrainCellSize, lo.y + kTerrainCellSize);
      if (SquareOverlapsTriangle(lo, hi, corners)) {
        visit(size_t(col) * size_t(m_ny) + size_t(row));
      }
    }
  }
}

PVector2 CPPhysics::GetCellIndex(const PVector3& point) const {
  const auto clampTo = [](float value, int32_t count) {
    // Truncation rounds toward zero and the clamp keeps the index inside the grid: with origin x
    // 0, x 15 gives column 2 and x -3 gives column 0. A non-finite index becomes 0, and an empty
    // grid always gives 0.
    const float index = std::trunc(value * kInverseCellSize);
    return std::clamp(std::isfinite(index) ? index : 0.0f, 0.0f, float(std::max(0, count - 1)));
  };
  return {clampTo(point.x - m_gridOrigin.x, m_nx), clampTo(point.y - m_gridOrigin.y, m_ny)};
}

std::span<const int32_t> CPPhysics::GetCell(int32_t column, int32_t row) const {
  // Out-of-range cells give an empty span. A span points into m_cellTriangles and lasts until the
  // grid is rebuilt or cleared.
  if (column < 0 || column >= m_nx || row < 0 || row >= m_ny) {
    return {};
  }
  const size_t cell = size_t(column) * size_t(m_ny) + size_t(row);
  return {m_cellTriangles.data() + m_cellStarts[cell],
          size_t(m_cellStarts[cell + 1] - m_cellStarts[cell])};
}

bool CPPhysics::CellHasTriangle(int32_t triangle, std::span<const int32_t> cell) {
  return std::find(cell.begin(), cell.end(), triangle) != cell.end();
}

void CPPhysics::OnTerrainQuery(const PVector3& boxMin, const PVector3& boxMax,
                               PTerrainAnswer* answer, PBodyHandle body) {
  // A body with no object, or an object with no physics data, is treated as a sensor and uses the
  // shared sensor buffer.
  CPGameObject* object = ObjectOf(body);
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  int32_t* candidates = nullptr;
  if (data) {
    candidates = data->GetTerrainCandidates().data();
  } else {
    m_sensorCandidates.resize(size_t(kMaxTerrainCandidates));
    candidates = m_sensorCandidates.data();
  }
  const int32_t* found = candidates;
  int32_t count = 0;
  if (m_nx > 0 && m_ny > 0) {
    const PVector2 lo = GetCellIndex(boxMin);
    const PVector2 hi = GetCellIndex(boxMax);
    if (lo.x == hi.x && lo.y == hi.y) {
      // The box's corners and centre all lie in this one cell (a wheel's
      // sensor line, a body within a cell): its list, as it stands for a
      // sensor, which keeps no copy.
      const std::span<const int32_t> cell = GetCell(int32_t(lo.x), int32_t(lo.y));
      // A cell with kMaxTerrainCandidates or more triangles yields no candidates at all.
      if (int32_t(cell.size()) < kMaxTerrainCandidates) {
        count = int32_t(cell.size());
        if (data) {
          std::copy(cell.begin(), cell.end(), candidates);
        } else {
          found = cell.data();
        }
      }
    } else {
      // The cells of the box's four corners seen from above (a corner's
      // column is its x's, its row its y's), then of its centre.
      const PVector2 cells[5] = {
          lo, {hi.x, lo.y}, {lo.x, hi.y}, hi, GetCellIndex((boxMin + boxMax) * 0.5f)};
      PVector2 seen[5];
      int32_t seenCount = 0;
      for (const PVector2& index : cells) {
        // Corners in the same cell are visited once, but a triangle listed in two different cells
        // can still appear twice.
        if (std::find(seen, seen + seenCount, index) != seen + seenCount) {
          continue;
        }
        seen[seenCount++] = index;
        const std::span<const int32_t> cell = GetCell(int32_t(index.x), int32_t(index.y));
        // The first cell that would bring the total to the limit or past it stops the gathering;
        // cells after it are not tried.
        if (count + int32_t(cell.size()) >= kMaxTerrainCandidates) {
          break;
        }
        std::copy(cell.begin(), cell.end(), candidates + count);
        count += int32_t(cell.size());
      }
    }
  }
  if (data) {
    data->SetTerrainCandidateCount(count);
  }
  // Only the first candidate with a valid triangle index is looked at. If its first vertex is out
  // of range, the height stays as it was.
  if (object && object == m_playerCar) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t t = found[i];
      if (t >= 0 && size_t(t) < m_triangles.size()) {
        const int32_t v = m_triangles[size_t(t)].indices[0];
        if (v >= 0 && size_t(v) < m_vertices.size()) {
          m_groundHeight = m_vertices[size_t(v)].z;
        }
        break;
      }
    }
  }
  // The answer points into this object's vectors or a cell list. It stays valid until the terrain
  // is rebuilt, and a sensor's copied candidates until the next sensor query.
  answer->candidates = found;
  answer->candidateCount = count;
  answer->triangles = m_triangles.data();
  answer->triangleCount = int32_t(m_triangles.size());
  answer->vertices = m_vertices.data();
  answer->vertexCount = int32_t(m_vertices.size());
}

bool CPPhysics::FindTerrainHeight(float x, float y, float* height) const {
  // Only the one cell holding (x, y) is searched.
  if (m_nx <= 0 || m_ny <= 0 || !std::isfinite(x) || !std::isfinite(y)) {
    return false;
  }
  const PVector2 index = GetCellIndex(PVector3(x, y, 0));
  bool found = false;
  for (int32_t t : GetCell(int32_t(index.x), int32_t(index.y))) {
    const PVector4* v[3] = {};
    for (int k = 0; k < 3; ++k) {
      const int32_t i = m_triangles[size_t(t)].indices[k];
      if (i < 0 || size_t(i) >= m_vertices.size()) {
        break;
      }
      v[k] = &m_vertices[size_t(i)];
    }
    // A triangle with any vertex index out of range leaves v[2] null and is skipped.
    if (!v[2]) {
      continue;
    }
    // Barycentric weights of (x, y) in the triangle seen from above.
    const float d =
        (v[1]->y - v[2]->y) * (v[0]->x - v[2]->x) + (v[2]->x - v[1]->x) * (v[0]->y - v[2]->y);
    // Triangles that are edge-on from above have d near zero and are skipped.
    if (std::fabs(d) < 1e-12f) {
      continue;
    }
    const float a = ((v[1]->y - v[2]->y) * (x - v[2]->x) + (v[2]->x - v[1]->x) * (y - v[2]->y)) / d;
    const float b = ((v[2]->y - v[0]->y) * (x - v[2]->x) + (v[0]->x - v[2]->x) * (y - v[2]->y)) / d;
    const float c = 1 - a - b;
    constexpr float kEdge = -1e-4f;
    // The small negative tolerance lets a point just outside an edge still count, so rounding on a
    // shared edge does not lose the point.
    if (a < kEdge || b < kEdge || c < kEdge) {
      continue;
    }
    const float z = a * v[0]->z + b * v[1]->z + c * v[2]->z;
    *height = found ? std::max(*height, z) : z;
    found = true;
  }
  return found;
}

PVector3 CPPhysics::GetTerrainVertex(size_t index) const {
  // There is no bounds check, so index must be below GetTerrainVertexCount.
  const PVector4& v = m_vertices[index];
  return {v.x, v.y, v.z};
}

std::array<int32_t, 3> CPPhysics::GetTerrainTriangle(size_t index) const {
  // There is no bounds check, so index must be below GetTerrainTriangleCount.
  const PTerrainTriangle& t = m_triangles[index];
  return {t.indices[0], t.indices[1], t.indices[2]};
}

std::span<const int32_t> CPPhysics::GetTrianglesUnder(const CPObject* physicData) const {
  // Objects that are not physics data have no triangles. For physics data, the span covers the
  // count its last terrain query stored.
  const auto* data = dynamic_cast<const CPPhysicData*>(physicData);
  if (!data) {
    return {};
  }
  return {data->GetTerrainCandidates().data(), size_t(data->GetTerrainCandidateCount())};
}
