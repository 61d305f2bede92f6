// The scene object: base of everything that lives in the scene (props and
// their parts, loaded models, vehicles, shots, interface screens). An object
// has a name, a place in a parent/child tree, a local pose (position and
// orientation), a world matrix derived from the tree, boxes for culling and
// queries, and an optional visual of one of the render kinds, which the
// renderer's render block draws when the object is submitted.
//
// So far the object holds what drawing needs: the tree, the pose and its
// transform update, the boxes, the flags and the visual. Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PRenderNode.h"
#include "engine/PBoundingBox.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "platform/Math3D.h"

class CPPhysicData;

class CPGameObject : public CPRenderNode {
 public:
  // Visible, static, casting a shadow, dirty and changed; no parent, no visual.
  explicit CPGameObject(const std::string& name);
  // Deletes the visual; unlinks the object from its parent and its children.
  // The children themselves belong to whoever made them.
  ~CPGameObject() override;
  CPGameObject(const CPGameObject&) = delete;
  CPGameObject& operator=(const CPGameObject&) = delete;

  uint32_t GetSize() const override { return sizeof(*this); }
  // "CPGameObject - " followed by the name.
  const char* GetClassName() const override;

  size_t GetNodeChildCount() const override { return m_children.size(); }
  CPRenderNode* GetNodeChild(size_t index) const override { return m_children[index].Get(); }
  CPRenderNode* GetNodeParent() const override { return m_parent; }

  // Appends the object itself, then every descendant in pre-order.
  virtual void CollectObjects(std::vector<CPSmartPtr<CPGameObject>>& objects);

  const std::string& GetName() const { return m_name; }

  // Makes this the child's parent, appends the child and files it under its
  // name (replacing an earlier child of that name in the name lookup only).
  void AddChild(const CPSmartPtr<CPGameObject>& child);
  // The direct child of that name, or empty.
  CPSmartPtr<CPGameObject> GetChild(const std::string& name) const;
  // The first descendant of that name: the direct children by name first,
  // then depth first; empty when none (the object itself is not a candidate).
  CPSmartPtr<CPGameObject> FindChild(const std::string& name) const;
  // Empty for a root.
  CPSmartPtr<CPGameObject> GetParent() const { return m_parent; }
  const std::vector<CPSmartPtr<CPGameObject>>& GetChildren() const { return m_children; }

  // The pose relative to the parent. Setting it marks the transforms for
  // recomputation and clears the changed flag (UpdateTransform applies it),
  // and moves the object's body when it has one.
  void SetPosition(const PVector3& position);
  void SetOrientation(const PQuaternion& orientation);
  const PVector3& GetPosition() const { return m_position; }
  // The matrix the local transform is multiplied by (the parent's world
  // matrix, or a placement for a root); written from outside it marks the
  // transforms for recomputation and clears the changed flag.
  void SetParentMatrix(const PMatrix& matrix);
  const PMatrix& GetParentMatrix() const { return m_parentMatrix; }

  // When the transforms are marked for recomputation: world matrix =
  // rotation x translation x parent matrix, the boxes in world space, every
  // child updated below it and merged into the query and cull boxes (the cull
  // box grown by its planar shadow when the object casts one), the changed
  // flag set and, for a mesh, the world matrix copied into the render object.
  // Nothing happens otherwise.
  void UpdateTransform();
  bool IsDirty() const { return m_dirty; }

  // The visual and its kind: a CPRenderObject, CPAnimatedObject, CPLight,
  // CPSprite or CPParticleSystem. The object owns it and deletes it when it
  // is replaced or the object is destroyed.
  void SetRenderObject(CPRenderKind kind, CPObject* visual);

  // The object's own oriented box (in object space) and the cull box made
  // from it.
  void SetBoundingBox(const CPBoundingBox& box);
  // Collision boxes in object space, moved to world space by the update.
  void AddCollisionBox(const CPBoundingBox& box);
  const std::vector<CPBoundingBox>& GetCollisionBoxes() const { return m_collisionBoxes; }
  // World box of the collision boxes of the object and its descendants.
  const CPAxisBox& GetQueryBox() const { return m_queryBox; }
  // World box of the own boxes of the object and its descendants, with the
  // planar shadow when the object casts one.
  const CPAxisBox& GetCullBox() const { return m_cullBox; }

  // The rigid-body description and body, or null. The object owns it and
  // deletes it when it is replaced or the object is destroyed.
  CPPhysicData* GetPhysicData() const { return m_physicData.Get(); }
  void SetPhysicData(CPPhysicData* data);

 private:
  CPAxisBox m_queryBox;
  CPAxisBox m_cullBox;
  std::vector<CPBoundingBox> m_collisionBoxes;
  PMatrix m_parentMatrix;
  PMatrix m_localMatrix;
  PVector3 m_position;
  bool m_dirty = true;
  std::vector<CPSmartPtr<CPGameObject>> m_children;
  std::unordered_map<std::string, CPSmartPtr<CPGameObject>> m_childMap;
  CPGameObject* m_parent = nullptr;
  std::string m_name;
  CPSmartPtr<CPPhysicData> m_physicData;
  mutable std::string m_className;
};
