// The pulse ("emp" in "Data\weapons.dat"): at its launch it damages every
// object within its radius once, by how deep inside it lies, plays the
// model's "exp" animation and then lights the scene for its duration.
//
// Parameters (from 0): model (loaded as name + ".rdf"), strength (damage per
// unit of depth inside the radius), light colour "r,g,b", radius, duration in
// seconds, and the launch sound last. Main thread only.
#pragma once

#include <string>

#include "platform/gfx/GfxTypes.h"
#include "weapons/PShot.h"

class CPEmpShot : public CPShot {
 public:
  explicit CPEmpShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

  const PLight& GetLight() const { return m_light; }

 private:
  float m_strength = 0;
  PLight m_light{};
  float m_timer = 0;
  float m_duration = 0;
  float m_radius = 0;
};
