// The checkpoint pointer: it shows the player the checkpoint the level shows
// next. It holds a target (the shown checkpoint's marker), two parts (game
// objects: part A, the pointer itself, and part B, hung under it) and the
// active part, the one placed over the target and drawn with it.
//
// The level makes it when it has checkpoints (the parts come from the model
// "pointer.rdf" when there is one) and owns it; the parts and the markers
// belong to the level. Main thread only.
#pragma once

#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "world/PGameObject.h"

class CPRenderBlock;

class CPCheckpointPointer : public CPObject {
 public:
  // No target and no active part; either part may be null.
  CPCheckpointPointer(CPGameObject* partA, CPGameObject* partB);

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPCheckpointPointer"; }

  // With a target: both parts shown and part A active. Without one: no
  // active part and part B hidden.
  void SetTarget(CPGameObject* target);
  // Places the active part `height` metres over the top of the target's
  // boxes (drawn and collision), turned about z by `angle` radians.
  void Update(float height, float angle);
  // Submits the target and the active part, each with its children, while
  // visible: the level draws its checkpoint markers only through here.
  void Draw(CPRenderBlock& block) const;

  CPGameObject* GetTarget() const { return m_target.Get(); }
  CPGameObject* GetPartA() const { return m_partA.Get(); }
  CPGameObject* GetPartB() const { return m_partB.Get(); }
  CPGameObject* GetActivePart() const { return m_activePart.Get(); }

 private:
  CPSmartPtr<CPGameObject> m_target;
  CPSmartPtr<CPGameObject> m_partA;
  CPSmartPtr<CPGameObject> m_partB;
  CPSmartPtr<CPGameObject> m_activePart;
};
