#include "world/PGameObject.h"

#include <algorithm>

#include "Render/PRenderObject.h"
#include "world/PPhysicData.h"

CPGameObject::CPGameObject(const std::string& name) : m_name(name) {
  m_cullBox.FromBoundingBox(m_ownBox);
  m_queryBox.FromBoxes(m_collisionBoxes);
}

CPGameObject::~CPGameObject() {
  for (const auto& child : m_children) {
    if (child->m_parent == this) {
      child->m_parent = nullptr;
    }
  }
  if (m_parent) {
    auto& siblings = m_parent->m_children;
    std::erase_if(siblings, [this](const auto& child) { return child.Get() == this; });
    std::erase_if(m_parent->m_childMap,
                  [this](const auto& entry) { return entry.second.Get() == this; });
  }
  CPObject* visual = m_renderObject.Get();
  m_renderObject = nullptr;
  delete visual;
  SetPhysicData(nullptr);
}

const char* CPGameObject::GetClassName() const {
  m_className = "CPGameObject - " + m_name;
  return m_className.c_str();
}

void CPGameObject::CollectObjects(std::vector<CPSmartPtr<CPGameObject>>& objects) {
  objects.push_back(this);
  for (const auto& child : m_children) {
    child->CollectObjects(objects);
  }
}

void CPGameObject::AddChild(const CPSmartPtr<CPGameObject>& child) {
  if (!child) {
    return;
  }
  child->m_parent = this;
  m_children.push_back(child);
  m_childMap[child->GetName()] = child;
}

CPSmartPtr<CPGameObject> CPGameObject::GetChild(const std::string& name) const {
  const auto found = m_childMap.find(name);
  return found != m_childMap.end() ? found->second : CPSmartPtr<CPGameObject>();
}

CPSmartPtr<CPGameObject> CPGameObject::FindChild(const std::string& name) const {
  if (CPSmartPtr<CPGameObject> child = GetChild(name)) {
    return child;
  }
  for (const auto& child : m_children) {
    if (CPSmartPtr<CPGameObject> found = child->FindChild(name)) {
      return found;
    }
  }
  return {};
}

void CPGameObject::SetPosition(const PVector3& position) {
  m_position = position;
  m_matrixChanged = false;
  m_dirty = true;
  if (m_physicData) {
    m_physicData->SetPosition(position);
  }
}

void CPGameObject::SetOrientation(const PQuaternion& orientation) {
  m_orientation = orientation;
  m_matrixChanged = false;
  m_dirty = true;
  if (m_physicData) {
    m_physicData->SetRotation(orientation);
  }
}

void CPGameObject::SetPhysicData(CPPhysicData* data) {
  CPPhysicData* old = m_physicData.Get();
  if (old == data) {
    return;
  }
  m_physicData = data;
  delete old;
}

void CPGameObject::SetParentMatrix(const PMatrix& matrix) {
  m_parentMatrix = matrix;
  m_matrixChanged = false;
  m_dirty = true;
}

void CPGameObject::UpdateTransform() {
  if (!m_dirty) {
    return;
  }
  // The rotation followed by the translation: the rotation with the position
  // as its translation row. Products with identity matrices (roots, boxes
  // placed at the object's origin) are exact and skipped.
  static const PMatrix kIdentity;
  m_localMatrix = MatrixRotationQuaternion(m_orientation);
  m_localMatrix.SetTranslation(m_position);
  m_worldMatrix = m_parentMatrix == kIdentity ? m_localMatrix : m_localMatrix * m_parentMatrix;
  const auto place = [this](CPBoundingBox& box) {
    box.SetWorldMatrix(box.GetLocalMatrix() == kIdentity ? m_worldMatrix
                                                         : box.GetLocalMatrix() * m_worldMatrix);
    box.Update();
  };
  for (CPBoundingBox& box : m_collisionBoxes) {
    place(box);
  }
  place(m_ownBox);
  m_cullBox.FromBoundingBox(m_ownBox);
  m_queryBox.FromBoxes(m_collisionBoxes);
  for (const auto& child : m_children) {
    child->m_matrixChanged = false;
    child->m_parentMatrix = m_worldMatrix;
    child->m_dirty = true;
    child->UpdateTransform();
    m_queryBox.Union(child->m_queryBox);
    m_cullBox.Union(child->m_cullBox);
  }
  if (m_castsShadow) {
    m_cullBox.Transform();
  }
  m_cullBox.UpdateCentre();
  m_matrixChanged = true;
  m_dirty = false;
  if (m_renderKind == RENDERKIND_OBJECT) {
    if (auto* mesh = dynamic_cast<CPRenderObject*>(m_renderObject.Get())) {
      mesh->SetWorldMatrix(m_worldMatrix);
    }
  }
}

void CPGameObject::SetRenderObject(CPRenderKind kind, CPObject* visual) {
  CPObject* old = m_renderObject.Get();
  m_renderObject = visual;
  m_renderKind = kind;
  if (old != visual) {
    delete old;
  }
}

void CPGameObject::SetBoundingBox(const CPBoundingBox& box) {
  m_ownBox = box;
  m_cullBox.FromBoundingBox(m_ownBox);
}

void CPGameObject::AddCollisionBox(const CPBoundingBox& box) {
  m_collisionBoxes.push_back(box);
}
