// Debris: pieces thrown about after a hit or a death ("gib" and "gib1" in
// "Data\weapons.dat"). A piece is a copy of a model with a rigid body; its
// launch direction, not normalised, is the impulse that throws it, given a
// little off its centre so that it tumbles. It flies under the physics world
// (as a rigid particle that other debris passes through) until its lifetime
// has run out, then it leaves the world and waits in its pool.
//
// "gib" parameters (from 0): model file as written ("piece.rdf"), emission
// interval of its smoke, particle-system names ("," between them), lifetime
// in seconds. "gib1" parameters: model file, a spare number, particle type,
// particle size, particle lifetime, seconds between two particles, number of
// variants of the type, lifetime in seconds. Neither reads a launch sound.
//
// A model without a rigid-body description cannot be thrown: its line is
// refused. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weapons/PShot.h"

class CPDebrisShot : public CPShot {
 public:
  // Collision id and physics material of every piece.
  static constexpr int32_t kCollisionId = 3;
  static constexpr int32_t kMaterial = 5;
  // Task priority of a flying piece.
  static constexpr int32_t kPriority = 20;

  uint32_t GetSize() const override { return sizeof(*this); }

  // Until the age passes the lifetime (a piece whose age equals it is still
  // drawn); then the piece leaves the physics world.
  bool Update() override;
  // The piece leaves the physics world and its task at once.
  void Recall() override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  // Both debris kinds answer "gib".
  const char* GetKindName() const override { return "gib"; }

  float GetAge() const { return m_age; }
  float GetLifetime() const { return m_lifetime; }

 protected:
  explicit CPDebrisShot(const std::string& prototypeName);

  // Copies the model of the entry; fails the list when it has no rigid body.
  void ReadModel(CPShotParamReader& params, size_t index);
  // The sound, the model with its body marked as a rigid particle, the
  // lifetime.
  void CopyDebrisTo(CPDebrisShot& clone) const;
  // Where the piece starts for a launch at the position.
  virtual PVector3 StartPosition(const PVector3& position) const { return position; }
  // Each update of a flying piece, after its age grew by the frame.
  virtual void Fly(float) {}

  float m_lifetime = 0;

 private:
  // Less than this drop in a frame is no fall.
  static constexpr float kFallStep = 1e-3f;

  float m_age = 0;
  float m_lastHeight = 0;
  bool m_falling = false;
  bool m_landed = false;
};

// "gib": a piece trailing smoke from a particle-system child.
class CPGibShot : public CPDebrisShot {
 public:
  explicit CPGibShot(const std::string& prototypeName) : CPDebrisShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool SetParams(CPShotParamReader& params) override;

 private:
  std::vector<std::string> m_systems;
  float m_interval = 0;
};

// "gib1": a piece dropping particles of one type at a fixed interval while it
// is above the ground (height 0 or more).
class CPGib1Shot : public CPDebrisShot {
 public:
  explicit CPGib1Shot(const std::string& prototypeName) : CPDebrisShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

 protected:
  // Lifted so that it does not start in the ground: a piece below the half
  // height of its box starts at that half height plus 0.01.
  PVector3 StartPosition(const PVector3& position) const override;
  void Fly(float seconds) override;

 private:
  float m_spare = 0;
  float m_particleLifetime = 0;
  float m_particleSize = 0;
  float m_interval = 0;
  int32_t m_variants = 1;
  std::string m_particleType;
  float m_emissionTimer = 0;
};
