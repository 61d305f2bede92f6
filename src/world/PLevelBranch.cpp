/*
 * Organises a level's top-level objects into a binary tree of branches for drawing, ray tests and
 * sphere queries. Build keeps the non-null objects, takes their boxes, registers every drawable
 * object of their trees with physics and the kernel, and sorts the top-level ones into static and
 * dynamic lists. Split, run after Build, then halves the objects again and again along whichever
 * axis gives halves with the fewest materials. The first ray test after Build or Split flattens
 * the tree into a pre-order node array and, when it can, a grid of leaf bits over x and y.
 */
#include "world/PLevelBranch.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Render/PBaseCamera.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "engine/PConfig.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"
#include "world/PRay.h"

namespace {

// Physics material ids for Attach: the object named "tunnel" takes the first, every other
// colliding object the second.
constexpr int32_t kTunnelMaterial = 3;
constexpr int32_t kSceneryMaterial = 2;
constexpr int32_t kLevelTaskPriority = 200;

float Axis(const PVector3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Grid cells per leaf, at most this many a side and this many words of
// leaf bits in all (256 KB).
constexpr double kCellsPerLeaf = 16;
constexpr double kMaxGridSide = 128;
constexpr double kMaxGridWords = 32768;
// A segment whose extent covers more cells takes the walk.
constexpr int kMaxRayCells = 16;

// The cell of a coordinate, clamped to the grid. Never decreasing in the
// coordinate, so a box that overlaps a segment's extent on the axis shares
// a cell with it; infinities land in the end cells.
int GridCell(float coordinate, float low, float cellsPerUnit, int count) {
  const float cell = (coordinate - low) * cellsPerUnit;
  if (!(cell >= 1)) {
    return 0;
  }
  return cell >= float(count - 1) ? count - 1 : int(cell);
}

// Inner box within the outer on every axis, edges included.
bool Within(const PVector3& innerLow, const PVector3& innerHigh, const PVector3& outerLow,
            const PVector3& outerHigh) {
  return outerLow.x <= innerLow.x && outerLow.y <= innerLow.y && outerLow.z <= innerLow.z &&
         outerHigh.x >= innerHigh.x && outerHigh.y >= innerHigh.y && outerHigh.z >= innerHigh.z;
}

}  // namespace

CPLevelBranch::~CPLevelBranch() = default;

// Null entries are dropped, and an empty list leaves an empty branch, which Draw, RayTest and
// QueryBox pass over. The draw box is the union of the top-level cull boxes, which already cover
// their descendants; the flattened list reaches every descendant for registration.
void CPLevelBranch::Build(const ObjectList& objects) {
  m_objects.clear();
  m_rayNodes.clear();
  m_rayGrid = RayGrid();
  for (const auto& object : objects) {
    if (object) {
      m_objects.push_back(object);
    }
  }
  if (m_objects.empty()) {
    return;
  }
  m_box = m_objects.front()->GetCullBox();
  ObjectList flattened;
  for (const auto& object : m_objects) {
    m_box.Include(object->GetCullBox());
    object->CollectObjects(flattened);
  }
  // Collision may stick out of what is drawn; an object without any leaves
  // its query box inverted, which widens nothing.
  m_reachBox = m_box;
  for (const auto& object : m_objects) {
    m_reachBox.Include(object->GetQueryBox());
  }
  RegisterObjects(flattened);
  SortObjects();
}

void CPLevelBranch::RegisterObjects(const ObjectList& flattened) {
  for (const auto& pointer : flattened) {
    CPGameObject* object = pointer.Get();
    // Objects with no visual are neither attached, activated nor counted.
    if (!object || object->GetRenderKind() == RENDERKIND_NONE) {
      continue;
    }
    CPPhysicData* data = object->GetPhysicData();
    if (object->GetCollision() && data) {
      const bool tunnel = object->GetName() == "tunnel";
      const bool hadBody = data->HasBody();
      data->Attach(tunnel ? kTunnelMaterial : kSceneryMaterial);
      // Each new tunnel body fills one slot once, however many candidate
      // nodes register it.
      if (tunnel && !hadBody && data->GetAnimatedBody()) {
        // Takes the first empty slot; with every slot taken, the body is not recorded.
        for (PBodyHandle& slot : s_tunnels) {
          if (slot == 0) {
            slot = data->GetAnimatedBody();
            break;
          }
        }
      }
    }
    // Activate does nothing on an active object, so registering the same objects again in Split's
    // sub-branches does not add their tasks twice.
    object->Activate(kLevelTaskPriority);
    // Only static meshes' materials are counted, and because this is a set, a material shared by
    // many objects counts once. Split weighs these counts.
    if (object->IsStatic() && object->GetRenderKind() == RENDERKIND_OBJECT) {
      if (auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderObject())) {
        if (CPMaterial* material = mesh->GetMaterial().Get()) {
          m_materials.insert(material);
        }
      }
      if (object->CastsShadow()) {
        if (CPMaterial* shadow = object->GetShadowMaterial().Get()) {
          m_materials.insert(shadow);
        }
      }
    }
  }
}

// Only top-level objects are sorted; their descendants are drawn through their tree.
void CPLevelBranch::SortObjects() {
  m_staticObjects.clear();
  m_dynamicObjects.clear();
  for (const auto& object : m_objects) {
    (object->IsStatic() ? m_staticObjects : m_dynamicObjects).push_back(object);
  }
}

// Stops at the depth limit or on an empty branch, which leaves a leaf; the ray structures are
// cleared in either case, since they describe the old tree.
void CPLevelBranch::Split(int depth) {
  m_rayNodes.clear();
  m_rayGrid = RayGrid();
  if (m_objects.empty() || depth >= kMaxLevelTreeDepth) {
    return;
  }
  CPAxisBox centres;
  centres.min = centres.max = m_objects.front()->GetCullBox().centre;
  for (const auto& object : m_objects) {
    const PVector3& c = object->GetCullBox().centre;
    centres.min = PVector3(std::min(centres.min.x, c.x), std::min(centres.min.y, c.y),
                           std::min(centres.min.z, c.z));
    centres.max = PVector3(std::max(centres.max.x, c.x), std::max(centres.max.y, c.y),
                           std::max(centres.max.z, c.z));
  }
  // The split point is the middle of the centres' extent. Centres at x 0, 10 and 100 split at 50,
  // putting 0 and 10 in lower and 100 in upper. Equal centres on an axis all go to lower, so that
  // axis is skipped.
  const PVector3 middle = (centres.min + centres.max) * 0.5f;
  for (int axis = 0; axis < 3; ++axis) {
    ObjectList upper, lower;
    for (const auto& object : m_objects) {
      const float c = Axis(object->GetCullBox().centre, axis);
      (c > Axis(middle, axis) ? upper : lower).push_back(object);
    }
    if (upper.empty() || lower.empty()) {
      continue;
    }
    auto first = std::make_unique<CPLevelBranch>();
    auto second = std::make_unique<CPLevelBranch>();
    first->Build(upper);
    second->Build(lower);
    // Each candidate is built in full to count its materials. The cheaper total wins, and on a tie
    // the earlier axis stays: x with 5+4 beats y with 6+3.
    const size_t cost = first->GetMaterialCount() + second->GetMaterialCount();
    if (!m_first || cost < m_first->GetMaterialCount() + m_second->GetMaterialCount()) {
      m_first = std::move(first);
      m_second = std::move(second);
    }
  }
  if (m_first) {
    m_first->Split(depth + 1);
    m_second->Split(depth + 1);
  }
}

// A branch outside the view hides all it holds. A leaf draws its static objects into the static
// block when one is given, else into the same block.
void CPLevelBranch::Draw(const CPPerspectiveCamera& camera, CPRenderBlock& block,
                         CPRenderBlock* staticBlock) {
  if (m_objects.empty() || !camera.IsBoxVisible(m_box.min, m_box.max)) {
    return;
  }
  if (m_first) {
    m_first->Draw(camera, block, staticBlock);
    m_second->Draw(camera, block, staticBlock);
    return;
  }
  DrawLeaf(camera, block, staticBlock ? *staticBlock : block);
}

void CPLevelBranch::DrawLeaf(const CPPerspectiveCamera& camera, CPRenderBlock& block,
                             CPRenderBlock& staticBlock) {
  for (const auto& object : m_dynamicObjects) {
    if (object) {
      block.AddObjectTree(object.Get());
    }
  }
  const float drawDistance = float(g_Settings.distance);
  const float limitSquared = drawDistance * drawDistance;
  // A static object goes in as whatever ChooseDetail picks against the squared draw distance from
  // settings; null means nothing of it is drawn.
  for (const auto& object : m_staticObjects) {
    if (CPRenderNode* chosen =
            object ? object->ChooseDetail(camera.GetEye(), limitSquared) : nullptr) {
      staticBlock.AddObjectTree(chosen);
    }
  }
}

// Pre-order flattening: each node's next is the index just past its subtree, and a leaf points to
// its branch while an inner node holds null. Next is written through the index because the
// recursive appends may move the array. The boxes are reach boxes, so collision that sticks out of
// what is drawn is still found.
void CPLevelBranch::AppendRayNodes(std::vector<RayNode>& nodes) const {
  const size_t at = nodes.size();
  RayNode& node = nodes.emplace_back();
  node.low = LanesOf(m_reachBox.min);
  node.high = LanesOf(m_reachBox.max);
  node.leaf = m_first ? nullptr : this;
  if (m_first) {
    m_first->AppendRayNodes(nodes);
    m_second->AppendRayNodes(nodes);
  }
  nodes[at].next = uint32_t(nodes.size());
}

void CPLevelBranch::BuildRayGrid() {
  const std::vector<RayNode>& nodes = m_rayNodes;
  RayGrid grid;
  // The grid stands in for the walk only when every leaf lies within each inner node above it.
  // Otherwise the walk could pass over a leaf that the grid would test, so a single such leaf
  // leaves the branch with no grid.
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].leaf) {
      grid.leaves.push_back(i);
      continue;
    }
    for (uint32_t j = i + 1; j < nodes[i].next; ++j) {
      if (nodes[j].leaf && !Within(PointOf(nodes[j].low), PointOf(nodes[j].high),
                                   PointOf(nodes[i].low), PointOf(nodes[i].high))) {
        return;
      }
    }
  }
  const double width = double(nodes[0].high[0]) - nodes[0].low[0];
  const double depth = double(nodes[0].high[1]) - nodes[0].low[1];
  // Fewer than two leaves, or a flat or infinite root extent, leaves no grid, and columns stays 0.
  if (grid.leaves.size() < 2 || !(width > 0 && depth > 0) || !std::isfinite(width * depth)) {
    return;
  }
  // For example, 10 leaves over 400 by 100 give 1 word, 160 cells, sqrt(160*400/100) = 25 columns,
  // 160/25 = 6 rows (truncated) and cellsPerX 0.0625.
  grid.words = (grid.leaves.size() + 63) / 64;
  const double cells =
      std::min(kCellsPerLeaf * double(grid.leaves.size()), kMaxGridWords / double(grid.words));
  grid.columns = int(std::clamp(std::sqrt(cells * width / depth), 1.0, kMaxGridSide));
  grid.rows = int(std::clamp(cells / grid.columns, 1.0, kMaxGridSide));
  grid.lowX = nodes[0].low[0];
  grid.lowY = nodes[0].low[1];
  grid.cellsPerX = float(grid.columns / width);
  grid.cellsPerY = float(grid.rows / depth);
  grid.cells.assign(size_t(grid.columns) * size_t(grid.rows) * grid.words, 0);
  // Leaf k, the k-th leaf in pre-order, sets bit k % 64 of word k / 64 in every cell its x-y
  // extent touches.
  for (size_t k = 0; k < grid.leaves.size(); ++k) {
    const RayNode& leaf = nodes[grid.leaves[k]];
    // A box inverted on an axis overlaps only an extent that spans it from
    // its high side to its low side.
    const auto span = [&](float a, float b, float low, float cellsPerUnit, int count) {
      return std::pair(GridCell(std::min(a, b), low, cellsPerUnit, count),
                       GridCell(std::max(a, b), low, cellsPerUnit, count));
    };
    const auto [x0, x1] = span(leaf.low[0], leaf.high[0], grid.lowX, grid.cellsPerX, grid.columns);
    const auto [y0, y1] = span(leaf.low[1], leaf.high[1], grid.lowY, grid.cellsPerY, grid.rows);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        grid.cells[(size_t(y) * size_t(grid.columns) + size_t(x)) * grid.words + k / 64] |=
            uint64_t(1) << (k % 64);
      }
    }
  }
  m_rayGrid = std::move(grid);
}

[[gnu::always_inline]] inline bool CPLevelBranch::RayTestLeaf(const RayNode& node, CPRay& ray,
                                                              const CPRaySlabs& slabs) const {
  // Uses the ray's current length, which hits in earlier leaves may already have shortened.
  if (!slabs.Meets(node.low, node.high, ray.length)) {
    return false;
  }
  bool hit = false;
  // One lookup of each held object, not one per use.
  for (const auto& held : node.leaf->m_objects) {
    if (CPGameObject* object = held.Get(); object && object->RayTest(ray, slabs)) {
      hit = true;
    }
  }
  return hit;
}

// Answers only when the segment's x-y extent is a number and covers at most kMaxRayCells cells;
// otherwise the caller walks. For example, cells 2 to 5 by 1 to 3 are 12 and answered, while 0 to
// 4 by 0 to 3 are 20 and walked.
bool CPLevelBranch::RayTestGrid(CPRay& ray, const CPRaySlabs& slabs, bool* answered) const {
  const RayGrid& grid = m_rayGrid;
  const PLanes& low = slabs.GetReachLow();
  const PLanes& high = slabs.GetReachHigh();
  // A coordinate that is not a number overlaps every box on its axis.
  if (std::isnan(low[0] + low[1] + high[0] + high[1])) {
    *answered = false;
    return false;
  }
  const int x0 = GridCell(low[0], grid.lowX, grid.cellsPerX, grid.columns);
  const int x1 = GridCell(high[0], grid.lowX, grid.cellsPerX, grid.columns);
  const int y0 = GridCell(low[1], grid.lowY, grid.cellsPerY, grid.rows);
  const int y1 = GridCell(high[1], grid.lowY, grid.cellsPerY, grid.rows);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxRayCells) {
    *answered = false;
    return false;
  }
  *answered = true;
  bool hit = false;
  // The covered cells' bits are merged per word and taken lowest first. Leaves are therefore
  // tested in pre-order, and each once however many cells it spans.
  for (size_t word = 0; word < grid.words; ++word) {
    uint64_t bits = 0;
    for (int y = y0; y <= y1; ++y) {
      const uint64_t* row = &grid.cells[size_t(y) * size_t(grid.columns) * grid.words + word];
      for (int x = x0; x <= x1; ++x) {
        bits |= row[size_t(x) * grid.words];
      }
    }
    for (; bits; bits &= bits - 1) {
      const uint32_t leaf = grid.leaves[word * 64 + size_t(std::countr_zero(bits))];
      // RayTestLeaf comes first so that it still runs after an earlier hit.
      hit = RayTestLeaf(m_rayNodes[leaf], ray, slabs) || hit;
    }
  }
  return hit;
}

bool CPLevelBranch::RayTest(CPRay& ray) {
  // A ray that CPRaySlabs reports unusable tests nothing.
  return CPRaySlabs::Usable(ray) && RayTest(ray, CPRaySlabs(ray));
}

bool CPLevelBranch::RayTest(CPRay& ray, const CPRaySlabs& slabs) {
  if (m_objects.empty()) {
    return false;
  }
  // Built on the first test after Build or Split cleared them, and kept until one of those runs
  // again.
  if (m_rayNodes.empty()) {
    AppendRayNodes(m_rayNodes);
    BuildRayGrid();
  }
  // A node is passed over only when no object in it can be hit, so the
  // objects are tested in the same order with the same results.
  if (m_rayGrid.columns) {
    bool answered = false;
    const bool hit = RayTestGrid(ray, slabs, &answered);
    if (answered) {
      return hit;
    }
  }
  bool hit = false;
  const RayNode* nodes = m_rayNodes.data();
  const uint32_t count = uint32_t(m_rayNodes.size());
  // An inner node whose reach box the segment's extent misses is skipped with its subtree by
  // jumping to next. A leaf always continues at its next.
  for (uint32_t i = 0; i < count;) {
    const RayNode& node = nodes[i];
    if (node.leaf) {
      hit = RayTestLeaf(node, ray, slabs) || hit;
      i = node.next;
    } else {
      // Inner nodes are large: the extent test is nearly as selective there
      // and far cheaper.
      i = slabs.Overlaps(node.low, node.high) ? i + 1 : node.next;
    }
  }
  return hit;
}

// Lists held top-level objects whose query boxes, which cover their descendants, meet the sphere;
// the branch reach boxes first prune whole subtrees.
void CPLevelBranch::QueryBox(const PVector3& centre, float radius,
                             std::vector<CPGameObject*>& result) const {
  if (m_objects.empty() || !m_reachBox.IntersectsSphere(centre, radius)) {
    return;
  }
  if (m_first) {
    m_first->QueryBox(centre, radius, result);
    m_second->QueryBox(centre, radius, result);
    return;
  }
  for (const auto& held : m_objects) {
    if (CPGameObject* object = held.Get();
        object && object->GetQueryBox().IntersectsSphere(centre, radius)) {
      result.push_back(object);
    }
  }
}

// Only dynamic top-level objects are deactivated, their children through Deactivate. Static
// objects stay active.
void CPLevelBranch::DeactivateAll() {
  for (const auto& object : m_dynamicObjects) {
    if (object) {
      object->Deactivate();
    }
  }
}
