// A quadtree over the level's static scene objects, which draws them instead
// of the level's two-way tree when the setting "quadlevels" is not 0. The
// level builds it once over its static objects; each frame it draws it with
// its view camera: every leaf whose box is in the view volume and comes
// within reach (the drawing distance, "distance", times how much farther the
// view volume's far corners lie than its far plane) submits its objects, with
// their children, to a render block, each static one at the level of detail
// the level's tree would choose. Culling is per leaf: the objects of a drawn
// leaf are not tested again.
//
// Every object lands in a leaf: one on a split line, or outside a node's box
// (above or below its vertical extent, for example), goes to the nearest
// quadrant; one whose distances overflow or are not numbers (a position at
// 1e20 or NaN) to the quadrant on its side of the centre. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Render/PRenderNode.h"
#include "engine/PBoundingBox.h"
#include "engine/PSmartPtr.h"

class CPPerspectiveCamera;
class CPRenderBlock;

class CPQuadTree {
 public:
  // The deepest tree built, whatever "quadlevels" says (4^8 leaves).
  static constexpr int kMaxDepth = 8;
  // Children: 0 = (-x, -y) quadrant, 1 = (+x, +y), 2 = (+x, -y), 3 = (-x, +y).
  static constexpr int kChildCount = 4;

  CPQuadTree() = default;
  virtual ~CPQuadTree();
  CPQuadTree(const CPQuadTree&) = delete;
  CPQuadTree& operator=(const CPQuadTree&) = delete;

  // The depth "quadlevels" asks for, within 0 (no tree: a negative value
  // counts as off) and kMaxDepth.
  static int GetDepth();

  // The box becomes centre -/+ half.
  void SetBounds(const PVector3& centre, const PVector3& half);
  // Appends the object (referenced) to those drawn with their children.
  void AddObject(CPRenderNode* object);
  // Deletes the child held at the index (0 to 3) and stores the new one.
  void SetChild(int index, std::unique_ptr<CPQuadTree> child);
  // Splits the node's box into quadrants down to GetDepth (`level` is this
  // node's depth, 0 for the root) and files the objects by their positions;
  // every box then fits the objects below it (an empty leaf keeps its
  // quadrant's box).
  void Build(const std::vector<CPRenderNode*>& objects, int level);
  // Submits the visible leaves' objects to the block (null: the renderer's
  // dynamic block): in each leaf the moving ones first, then every static
  // one at its level of detail (CPRenderNode::ChooseDetail). The root itself
  // is never culled.
  void Draw(const CPPerspectiveCamera& camera, CPRenderBlock* block = nullptr) const;
  // Calls `visit` for every leaf Draw would submit, in the same order.
  void VisitVisibleLeaves(const CPPerspectiveCamera& camera,
                          const std::function<void(const CPQuadTree&)>& visit) const;

  bool HasBox() const { return m_hasBox; }
  const CPAxisBox& GetBox() const { return m_box; }
  CPQuadTree* GetChild(int index) const { return m_children[size_t(index)].get(); }
  bool IsLeaf() const { return !m_children[0]; }
  const std::vector<CPSmartPtr<CPRenderNode>>& GetObjects() const { return m_objects; }
  // Objects drawn without their children; no build fills it.
  const std::vector<CPSmartPtr<CPRenderNode>>& GetSingleObjects() const { return m_singles; }

 private:
  void Visit(const CPPerspectiveCamera& camera, float distanceSquared,
             const std::function<void(const CPQuadTree&)>& visit) const;

  std::array<std::unique_ptr<CPQuadTree>, kChildCount> m_children;
  std::vector<CPSmartPtr<CPRenderNode>> m_objects;
  std::vector<CPSmartPtr<CPRenderNode>> m_singles;
  CPAxisBox m_box;
  bool m_hasBox = false;
};
