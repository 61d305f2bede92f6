// A particle system: a kernel task that emits one chained spawn request
// every interval, one link per emitter description. The first emitter's
// particle starts at the owner's position; each further emitter's particle is
// spawned by the one before it when that one has lived half its life. A
// system with an owner also damages the owner's script owner on every
// emission and applies its override material once, at half the system's
// lifetime. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/PTask.h"
#include "particles/PEmitterDesc.h"
#include "particles/PParticleEmitInfo.h"

// What a particle system needs of the scene object it belongs to; the game
// objects implement it.
class IPParticleOwner {
 public:
  // The object's world matrix: places and turns the particles.
  virtual const PMatrix& GetOwnerWorldMatrix() const = 0;
  // Damage of one emission to the object's script owner (sent also for 0).
  virtual void DamageScriptOwner(float amount) = 0;
  // The override material of the object's script owner, applied once.
  virtual void ApplyMaterialOverrideToScriptOwner() = 0;

 protected:
  ~IPParticleOwner() = default;
};

class CPParticleSystem : public CPTask {
 public:
  // Emissions of one update at most; a clock far ahead of the interval
  // keeps only the remainder.
  static constexpr int kMaxEmissionsPerUpdate = 1000;
  // What an interval of 0 or less (or not a number) is taken as.
  static constexpr float kMinimumInterval = 0.01f;

  // Copies the names and, for each name with a description in the particle
  // manager, normalises that description's direction in place and keeps a
  // copy. Names without a description are skipped. The owner may be null and
  // is not referenced.
  CPParticleSystem(IPParticleOwner* owner, const std::vector<std::string>& names);

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPParticleSystem"; }

  // Zeroes the clock and the elapsed time, then the base rule.
  bool Start() override;
  // Emits once for every interval the clock passes; stops itself (kill flag)
  // once a positive lifetime has elapsed.
  void Update() override;
  int32_t GetTaskType() const override { return TASK_LEVEL; }
  // A new system (the caller owns it) with the same owner, names, interval,
  // lifetime, damage and emitters.
  CPSmartPtr<CPTask> Clone() const override;

  // One emission: a chain with one link per emitter, handed to the manager.
  void Emit();
  // A request for one emitter; the owner's translation is added when asked.
  void MakeSpawn(const CPEmitterDesc& desc, bool addTranslation, CPParticleEmitInfo& out) const;

  void SetInterval(float seconds) { m_interval = seconds; }
  void SetLifetime(float seconds) { m_lifetime = seconds; }
  void SetDamage(float amount) { m_damage = amount; }
  // The flame code gives a clone its new owner.
  void SetOwner(IPParticleOwner* owner) { m_owner = owner; }

  float GetInterval() const { return m_interval; }
  float GetLifetime() const { return m_lifetime; }
  float GetDamage() const { return m_damage; }
  float GetClock() const { return m_clock; }
  float GetElapsed() const { return m_elapsed; }
  IPParticleOwner* GetOwner() const { return m_owner; }
  const std::vector<CPEmitterDesc>& GetEmitters() const { return m_emitters; }
  const std::vector<std::string>& GetNames() const { return m_names; }

 private:
  std::vector<CPEmitterDesc> m_emitters;
  std::vector<std::string> m_names;
  float m_clock = 0;
  float m_interval = 0.1f;
  float m_lifetime = -1;
  float m_elapsed = 0;
  float m_damage = 0;
  IPParticleOwner* m_owner;
};
