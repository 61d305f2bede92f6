// The mine ("mine" in "Data\weapons.dat"): dropped with a throw, it lies on
// the ground as a body of the physics world and waits for an animated enemy
// (an object with an enemy controller) to come within its trigger radius,
// then goes off with its explosion shot. Cars never set it off. When its
// lifetime runs out it vanishes, or goes off when it is a timer mine.
//
// Its prototype name is the name of its record in the game data's mine
// catalogue (the seventh number of the record is the trigger radius) and of
// its model ("<name>.rdf"). Parameters (from 0): explosion shot, lifetime in
// seconds, "timer" for a timer mine (anything else for a contact mine), and
// the launch sound last (a mine plays none). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "weapons/PShot.h"
#include "world/PGameRecords.h"

class CPMineShot : public CPShot {
 public:
  explicit CPMineShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  // Takes the body out of the world without going off.
  void Recall() override { Finish(); }
  // Refused, with its reason, when the catalogue holds no mine of the
  // prototype's name.
  bool SetParams(CPShotParamReader& params) override;
  // Places the mine upright at the position, gives it its body and throws it
  // with the direction as the impulse. The base launch is not made: no sound,
  // and the value thrown with is not kept (its explosion gets -1).
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override { return {m_explosionName}; }

  const CPMineRecord& GetRecord() const { return m_record; }
  float GetTriggerRadius() const { return m_record.float4; }
  float GetAge() const { return m_age; }
  bool IsTimer() const { return m_timer; }

 private:
  // Takes the body out of the world and ends the mine.
  bool Finish();
  // True when the explosion shot was launched.
  bool Explode(const PVector3& direction) const;

  CPMineRecord m_record;
  std::string m_explosionName;
  float m_lifetime = 0;
  float m_age = 0;
  bool m_timer = false;
};
