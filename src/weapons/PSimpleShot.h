// The simple shot ("simple" in "Data\weapons.dat"): a model placed where it
// is launched, turned along its direction, that stays there, drawn
// every frame, until the level clears its shots. It never moves and never
// finishes by itself.
//
// Parameters (from 0): model file, side ("enemy" for a computer's shot, any
// other word a player's), two numbers and a text (kept and copied into
// clones, used by nothing), and the launch sound last. Main thread only.
#pragma once

#include <string>

#include "weapons/PShot.h"

class CPSimpleShot : public CPShot {
 public:
  explicit CPSimpleShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override { return true; }
  bool SetParams(CPShotParamReader& params) override;
  // The base launch (turned along the direction, the launch sound) and the
  // object moved to the position, where it stays.
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

  float GetNumberA() const { return m_numberA; }
  float GetNumberB() const { return m_numberB; }
  const std::string& GetText() const { return m_text; }
  bool IsPlayerShot() const { return m_playerShot; }

 private:
  float m_numberA = 0;
  float m_numberB = 0;
  std::string m_text;
  bool m_playerShot = true;
  // The model file loaded.
  bool m_hasModel = false;
};
