// The lightning crack a script starts ("StartLighting"): it has the tracer's
// fields, parameters and launch, but grows slowly from its start point along
// its direction for up to kReach units, stops at the first car in its way and
// reports that car to the script that drives it ("UpdateTrasser", which calls
// Step itself). It is never pooled or copied; the weapons system keeps it
// (CPWeaponsSystem::KeepLightning) until it has ended or the level stops.
// Main thread only.
#pragma once

#include <string>

#include "weapons/PTrasserShot.h"

class CPLightningShot : public CPTrasserShot {
 public:
  // How far a crack grows.
  static constexpr float kReach = 20;

  explicit CPLightningShot(const std::string& prototypeName) : CPTrasserShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  // Empty: a crack is never copied.
  CPSmartPtr<CPShot> Clone() override { return {}; }
  // True while Step answers 1.
  bool Update() override;
  // The tracer's parameters without the impulse factor: side, speed, damage,
  // half width, texture, effect, order number, impact shot, launch sound.
  bool SetParams(CPShotParamReader& params) override { return ReadParams(params, false); }
  // One frame: 1 while the crack grows, 0 when it has reached a car (given
  // back in `hit`, after its impact shot was launched), -1 once it has grown
  // kReach units.
  virtual int Step(CPGameObject** hit);
};
