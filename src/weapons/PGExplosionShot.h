// The ground explosion ("g_explosion" in "Data\weapons.dat"): the explosion
// "s_explosion" with a handful of debris models that fly out of its centre in
// random directions at 2.5 to 5.5 units a second, each trailing particles of
// the type "gib1", for as long as the explosion lives.
//
// Parameters (from 0): the debris models ("," between the names, each loaded
// as "<name>.rdf"; a name that does not load is left out), then the
// explosion's own parameters. The models are children of the explosion, after
// its glow sprites and flash, so they turn and move with it. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weapons/PSExplosionShot.h"

class CPGExplosionShot : public CPSExplosionShot {
 public:
  // Seconds between two trail particles of a model.
  static constexpr float kTrailInterval = 0.04f;
  static constexpr const char* kTrailType = "gib1";

  explicit CPGExplosionShot(const std::string& prototypeName)
      : CPSExplosionShot(prototypeName, 0) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

  size_t GetDebrisCount() const { return m_debrisCount; }
  // The model of the entry (the last children of the explosion).
  CPGameObject* GetDebris(size_t index) const;
  const PVector3& GetDebrisVelocity(size_t index) const { return m_velocities[index]; }

 private:
  size_t m_debrisCount = 0;
  // Relative to the explosion, per debris model.
  std::vector<PVector3> m_positions;
  std::vector<PVector3> m_velocities;
  float m_emissionTimer = 0;
};
