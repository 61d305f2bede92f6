// The collision boxes a level tree's ray test checks, held by the Bullet
// yardstick (BulletReferenceRays.h): every box of every object the tree
// holds and of their descendants, passing over objects that take no rays
// with their descendants (as their ray test does). An object held by two
// leaves gives its boxes once.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "support/BulletReferenceRays.h"
#include "world/PGameObject.h"
#include "world/PLevelBranch.h"

class LevelRayBoxes {
 public:
  explicit LevelRayBoxes(const CPLevelBranch& tree) : m_tree(tree) { Refresh(); }

  // Places again the boxes whose objects moved since the last call (the
  // scene's dynamic objects); a changed set of boxes is collected anew.
  void Refresh() {
    std::vector<IReferenceBoxRays::Box> boxes;
    std::vector<const CPGameObject*> owners;
    std::unordered_set<const CPGameObject*> seen;
    CollectNode(m_tree, seen, boxes, owners);
    if (!m_rays || boxes.size() != m_boxes.size()) {
      m_rays = CreateBulletReferenceBoxRays();
      for (const auto& box : boxes) {
        m_rays->AddBox(box);
      }
    } else {
      for (size_t i = 0; i < boxes.size(); ++i) {
        if (std::memcmp(&boxes[i], &m_boxes[i], sizeof(IReferenceBoxRays::Box)) != 0) {
          m_rays->MoveBox(i, boxes[i]);
        }
      }
    }
    m_boxes = std::move(boxes);
    m_owners = std::move(owners);
  }

  const IReferenceBoxRays& Rays() const { return *m_rays; }
  size_t GetBoxCount() const { return m_boxes.size(); }
  // The object whose box that is.
  const CPGameObject* GetOwner(int box) const { return box >= 0 ? m_owners[size_t(box)] : nullptr; }

  // The box in world space of an oriented box, from its world corners: a
  // mirroring world matrix gives the same box with one axis turned.
  static bool ToReference(const CPBoundingBox& source, IReferenceBoxRays::Box* box) {
    const CPBoundingBox::Corners& c = source.GetCorners();
    const PVector3 edges[3] = {c[1] - c[0], c[3] - c[0], c[4] - c[0]};
    float halves[3];
    for (int axis = 0; axis < 3; ++axis) {
      const float length = Vec3Length(edges[axis]);
      if (!(length > 0)) {
        return false;
      }
      box->axes[size_t(axis)] = edges[axis] / length;
      halves[axis] = length / 2;
    }
    if (Vec3Dot(Vec3Cross(box->axes[0], box->axes[1]), box->axes[2]) < 0) {
      box->axes[2] = -box->axes[2];
    }
    box->half = PVector3(halves[0], halves[1], halves[2]);
    box->centre = (c[0] + c[6]) * 0.5f;
    return true;
  }

 private:
  static void CollectNode(const CPLevelBranch& node, std::unordered_set<const CPGameObject*>& seen,
                          std::vector<IReferenceBoxRays::Box>& boxes,
                          std::vector<const CPGameObject*>& owners) {
    if (node.GetFirstChild()) {
      CollectNode(*node.GetFirstChild(), seen, boxes, owners);
      CollectNode(*node.GetSecondChild(), seen, boxes, owners);
      return;
    }
    for (const auto& held : node.GetObjects()) {
      if (const CPGameObject* object = held.Get(); object && seen.insert(object).second) {
        CollectObject(*object, boxes, owners);
      }
    }
  }

  static void CollectObject(const CPGameObject& object, std::vector<IReferenceBoxRays::Box>& boxes,
                            std::vector<const CPGameObject*>& owners) {
    if (!object.GetCollision()) {
      return;
    }
    for (const CPBoundingBox& source : object.GetCollisionBoxes()) {
      IReferenceBoxRays::Box box;
      if (ToReference(source, &box)) {
        boxes.push_back(box);
        owners.push_back(&object);
      }
    }
    for (const auto& child : object.GetChildren()) {
      if (child) {
        CollectObject(*child, boxes, owners);
      }
    }
  }

  const CPLevelBranch& m_tree;
  std::unique_ptr<IReferenceBoxRays> m_rays;
  std::vector<IReferenceBoxRays::Box> m_boxes;
  std::vector<const CPGameObject*> m_owners;
};
