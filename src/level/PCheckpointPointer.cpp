/*
 * Places the pointer's active part over the current target marker and submits both for drawing.
 * SetTarget picks the active part and which parts are shown, Update positions the active part each
 * frame, and Draw submits whatever is visible.
 */
#include "level/PCheckpointPointer.h"

#include <algorithm>

#include "Render/PRenderBlock.h"

CPCheckpointPointer::CPCheckpointPointer(CPGameObject* partA, CPGameObject* partB)
    : m_partA(partA), m_partB(partB) {}

void CPCheckpointPointer::SetTarget(CPGameObject* target) {
  m_target = target;
  if (target) {
    for (CPGameObject* part : {m_partA.Get(), m_partB.Get()}) {
      if (part) {
        part->SetVisible(true);
      }
    }
    m_activePart = m_partA;
    return;
  }
  // Clearing the target hides only part B; part A keeps its visibility.
  m_activePart = nullptr;
  if (m_partB) {
    m_partB->SetVisible(false);
  }
}

void CPCheckpointPointer::Update(float height, float angle) {
  CPGameObject* part = m_activePart.Get();
  CPGameObject* target = m_target.Get();
  if (!part || !target) {
    return;
  }
  // The target's transform is refreshed first, so its boxes are current before their top is read.
  target->UpdateTransform();
  // A marker may have collision boxes only, or a drawn box only.
  const float top = std::max(target->GetCullBox().max.z, target->GetQueryBox().max.z);
  const PVector3& position = target->GetPosition();
  // With a box top at z 4 and a height of 2, the part sits at z 6 over the target's x and y.
  part->SetPosition(PVector3(position.x, position.y, top + height));
  part->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), angle));
  part->UpdateTransform();
}

void CPCheckpointPointer::Draw(CPRenderBlock& block) const {
  for (CPGameObject* object : {m_target.Get(), m_activePart.Get()}) {
    if (object && object->IsVisible()) {
      block.AddObjectTree(object);
    }
  }
}
