// The pick-up ("bonus" in "Data\weapons.dat"): a model lying in the level
// that the player's car collects by driving within 2 units of it (height
// ignored). Collected, it acts by its kind: "money" adds 100 money, "armor"
// 50 armour, "super" a super-weapon charge (at most 3), and "time" slows the
// game and its sounds to half speed for about 18 real seconds, easing in and
// out. Left lying for its lifetime, it vanishes. Each of the three moments
// launches its effect shot.
//
// Parameters (from 0): model (loaded as name + ".rdf"), appear effect, vanish
// effect, pick-up effect, lifetime in seconds, kind ("time", "money", "armor",
// "super"), and the launch sound last.
//
// A time bonus that goes before its slow motion ends (the level stopped, the
// shot abandoned) gives the game and the sounds their normal speed back.
// While a script holds the game's time still (a time scale of 0: the pause
// screen) the slow motion waits, and goes on once the time runs again.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "weapons/PShot.h"

class CPBonusShot : public CPShot {
 public:
  enum EKind { kTime = 0, kMoney = 1, kArmor = 2, kSuper = 3 };
  enum EPhase { kSlowing = 0, kHolding = 1, kRecovering = 2 };
  // Collected within this horizontal distance.
  static constexpr float kReach = 2;
  static constexpr float kMoneyAmount = 100;
  static constexpr float kArmourAmount = 50;
  static constexpr int32_t kMaxSuperCharges = 3;

  explicit CPBonusShot(const std::string& prototypeName) : CPShot(prototypeName) {}
  ~CPBonusShot() override;

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override {
    return {m_appearEffect, m_vanishEffect, m_pickUpEffect};
  }

  bool IsAvailable() const { return m_available; }
  EKind GetKind() const { return m_kind; }
  EPhase GetPhase() const { return EPhase(m_phase); }
  float GetTimeScale() const { return m_timeScale; }

 private:
  bool ApplyTime();
  bool Apply();
  void LaunchEffect(const std::string& name, const PVector3& direction) const;

  std::string m_appearEffect;
  std::string m_vanishEffect;
  std::string m_pickUpEffect;
  float m_lifetime = 0;
  float m_age = 0;
  bool m_available = false;
  int32_t m_phase = kSlowing;
  float m_timeScale = 1.0f;
  EKind m_kind = kMoney;
  std::string m_kindWord;
  // The slow motion is running and owns the game's time scale.
  bool m_holdsTime = false;
};
