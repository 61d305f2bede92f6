// The sparks ("sparks" in "Data\weapons.dat"): a burst of particles thrown
// from the launch point into a cone about the launch direction, falling under
// gravity. Everything is emitted at the launch; the shot ends at its first
// update and draws nothing itself.
//
// Parameters (from 0): particle type, particle count, particle size, speed,
// cone half angle in degrees, fade flag (an integer, non-zero set), particle
// lifetime, and the launch sound last. Each spark gets up to 40 % more speed
// and lifetime at random. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "weapons/PShot.h"

class CPSparksShot : public CPShot {
 public:
  // The sparks' fall, units per second squared.
  static constexpr float kFall = 9;

  explicit CPSparksShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override { return false; }
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

 private:
  std::string m_type;
  int32_t m_count = 0;
  float m_size = 0;
  float m_speed = 0;
  float m_coneHalfAngle = 0;
  bool m_fade = false;
  float m_lifetime = 0;
};
