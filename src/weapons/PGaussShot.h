// The gauss beam ("gauss" in "Data\weapons.dat"): a streak like the tracer's
// whose head runs at the beam's speed and whose tail follows at a twentieth
// of it, so the beam grows as it flies. It pierces: what its head meets is
// damaged, gets the impact shot, and the head goes on 0.01 beyond the hit.
// Each object is hit once per flight, so a head inside one box, or inside
// several that overlap, does not deal damage every frame. Past 150 units (in a frame without a hit)
// the impact shot marks the end, and the tail catches up with the head at its slow pace while the
// texture fades along the beam.
//
// Parameters (from 0): side ("enemy" for a computer's beam, any other word a
// player's), speed, damage, half width, texture, effect, material
// order number, impact shot name, and the launch sound last. Main thread
// only.
// The limits of each number: docs/weapons.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weapons/PTrasserShot.h"

class CPGaussShot : public CPTrasserShot {
 public:
  // The tail moves at this share of the head's speed.
  static constexpr float kTailShare = 0.05f;
  // After a hit the head goes on from this far beyond it.
  static constexpr float kPierce = 0.01f;

  explicit CPGaussShot(const std::string& prototypeName) : CPTrasserShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  const char* GetKindName() const override { return "simple"; }
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

 private:
  bool Grow();

  // The serials of the objects hit this flight: passed over by the next
  // tests.
  std::vector<uint64_t> m_hit;
};
