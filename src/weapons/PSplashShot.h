// The splash ("blood", "oil" and "alien" in "Data\weapons.dat"): a one-shot
// spray of ground splashes thrown from the launch point in trails that fan out
// about the vertical axis and shrink towards their far ends. It emits
// everything at its launch and finishes at its first update.
//
// Parameters (from 0): splash particle type, a second particle type (kept,
// unused), trail count, minimum and maximum size factor (the maximum is also
// the longest step along a trail), spread in degrees, and, when the line
// goes on, the launch sound (no sound without it). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "weapons/PShot.h"

class CPSplashShot : public CPShot {
 public:
  explicit CPSplashShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override { return false; }
  const char* GetKindName() const override { return "simple"; }
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

 private:
  std::string m_splashType;
  std::string m_secondType;
  int32_t m_count = 0;
  float m_minimumSpeed = 0;
  float m_maximumSpeed = 0;
  float m_spread = 0;
};
