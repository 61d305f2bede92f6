// A node of the level's spatial tree: a binary tree over the level's static
// scenery. The level builds the root over every static object and splits it;
// each frame it draws what the view camera sees, answers ray tests and sphere
// queries from it, and deactivates the dynamic objects through it when the
// level stops.
//
// Building a node registers its objects with the game: their bodies join the
// physics world (material 3 for "tunnel", else 2), they are activated at
// priority 200, and the materials of their static meshes are collected. Of
// the candidate splits along x, y and z, the first that separates the objects
// wins unless a later one gives halves with strictly fewer distinct materials.
//
// Ownership: a node owns its children; it holds its objects without owning
// them (the level owns them). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/PBoundingBox.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/MathLanes.h"
#include "platform/physics/PhysicsKit.h"
#include "world/PRay.h"

class CPGameObject;
class CPMaterial;
class CPPerspectiveCamera;
class CPRenderBlock;

// Splits stop at this depth, so a pathological layout cannot recurse without
// bound; deeper objects share a leaf.
constexpr int kMaxLevelTreeDepth = 48;
// The first "tunnel" bodies registered for the current level.
constexpr int kTunnelSlots = 4;

class CPLevelBranch : public CPObject {
 public:
  using ObjectList = std::vector<CPSmartPtr<CPGameObject>>;

  CPLevelBranch() = default;
  ~CPLevelBranch() override;
  CPLevelBranch(const CPLevelBranch&) = delete;
  CPLevelBranch& operator=(const CPLevelBranch&) = delete;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPLevelBranch"; }

  // Fills the node: its box is the union of the objects' cull boxes, its
  // reach box also covers their collision (query) boxes; every object and
  // descendant is registered; the objects are sorted into the static and
  // dynamic lists. An empty list leaves the node empty.
  void Build(const ObjectList& objects);
  // Splits a built node recursively; `depth` counts from 0 at the root.
  void Split(int depth);
  // Adds what the camera sees to the block: dynamic objects of visible
  // leaves, and static ones chosen by their level-of-detail list within the
  // "distance" setting (to the static block when there is one).
  void Draw(const CPPerspectiveCamera& camera, CPRenderBlock& block,
            CPRenderBlock* staticBlock = nullptr);
  // Tests the ray against the objects of every node whose reach box its
  // segment meets, first child before second; each hit shortens the ray.
  // True when anything was hit.
  bool RayTest(CPRay& ray);
  // The same with the ray prepared once for more tests (a usable ray,
  // PRay.h).
  bool RayTest(CPRay& ray, const CPRaySlabs& slabs);
  // Appends every object whose query box meets the sphere (nodes found by
  // their reach boxes), in the tree's order (never by address, which differs
  // from run to run); an object that lies in two nodes may appear twice.
  void QueryBox(const PVector3& centre, float radius, std::vector<CPGameObject*>& result) const;
  // Deactivates the node's dynamic objects (not its children's).
  void DeactivateAll();

  const CPAxisBox& GetBox() const { return m_box; }
  CPLevelBranch* GetFirstChild() const { return m_first.get(); }
  CPLevelBranch* GetSecondChild() const { return m_second.get(); }
  const ObjectList& GetObjects() const { return m_objects; }
  const ObjectList& GetStaticObjects() const { return m_staticObjects; }
  const ObjectList& GetDynamicObjects() const { return m_dynamicObjects; }
  size_t GetMaterialCount() const { return m_materials.size(); }

  // The "tunnel" bodies registered since the last reset (the car's wheels
  // consult them); the level resets them when it loads, so no slot names a
  // body of an earlier level.
  static PBodyHandle GetTunnelBody(int slot) { return s_tunnels[size_t(slot)]; }
  static void ResetTunnelSlots() { s_tunnels.fill(0); }

 private:
  void RegisterObjects(const ObjectList& flattened);
  void SortObjects();
  void DrawLeaf(const CPPerspectiveCamera& camera, CPRenderBlock& block,
                CPRenderBlock& staticBlock);

  // The subtree for ray tests, flattened in the order the tests visit it:
  // reach boxes side by side, and for each node the index past its subtree,
  // where the walk goes on when the segment misses the node.
  struct RayNode {
    // x, y and z, and a zero fourth lane.
    PLanes low;
    PLanes high;
    uint32_t next = 0;
    const CPLevelBranch* leaf = nullptr;
  };
  void AppendRayNodes(std::vector<RayNode>& nodes) const;
  // A short segment's leaves found without the walk: the flattened leaves
  // listed by the cells of a grid over the root's reach box in x and y that
  // their boxes overlap. The leaves in the cells a segment's extent covers,
  // taken in the walk's order, include every leaf the walk would test; as
  // every leaf's box lies within its ancestors' boxes, one the walk would
  // pass over is turned away by its own box test. None is made when a box
  // breaks that rule or the root's box is not a finite area.
  struct RayGrid {
    float lowX = 0;
    float lowY = 0;
    float cellsPerX = 0;
    float cellsPerY = 0;
    // No grid while 0.
    int columns = 0;
    int rows = 0;
    // Of each cell's bit set, one bit per leaf.
    size_t words = 0;
    // Row by row; bit k of a cell is the k-th leaf of the walk's order.
    std::vector<uint64_t> cells;
    // The node index of each leaf, in the walk's order.
    std::vector<uint32_t> leaves;
  };
  void BuildRayGrid();
  // The test of a leaf the walk reached: its box, then its objects in order.
  [[gnu::always_inline]] inline bool RayTestLeaf(const RayNode& node, CPRay& ray,
                                                 const CPRaySlabs& slabs) const;
  // The grid's leaves for the segment in the walk's order, or false in
  // `answered` when its extent covers too many cells or is not a number.
  bool RayTestGrid(CPRay& ray, const CPRaySlabs& slabs, bool* answered) const;

  std::unordered_set<const CPMaterial*> m_materials;
  CPAxisBox m_box;
  CPAxisBox m_reachBox;
  // Made by the first ray test after Build or Split.
  std::vector<RayNode> m_rayNodes;
  RayGrid m_rayGrid;
  std::unique_ptr<CPLevelBranch> m_first;
  std::unique_ptr<CPLevelBranch> m_second;
  ObjectList m_objects;
  ObjectList m_dynamicObjects;
  ObjectList m_staticObjects;

  static inline std::array<PBodyHandle, kTunnelSlots> s_tunnels{};
};
