// A light visual: one device light record that follows its owner. Submitting
// its owner copies the record into the frame's light list (at most 30 lights a
// frame). Main thread only.
#pragma once

#include "engine/PObject.h"
#include "platform/gfx/GfxTypes.h"

class CPRenderNode;

class CPLight : public CPObject {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPLight"; }

  // Not owned.
  void SetOwner(CPRenderNode* owner) { m_owner = owner; }
  // The record with its position moved to the owner's world position.
  virtual PLight* GetLight();
  // The record as it stands (the loader fills it).
  PLight& GetRecord() { return m_light; }

 private:
  PLight m_light{};
  CPRenderNode* m_owner = nullptr;
};
