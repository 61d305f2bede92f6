// The rockets. "rocket" in "Data\weapons.dat" is a ballistic rocket: its
// launch direction carries a heading in x and y and an elevation angle in
// radians in z; it flies an arc under gravity at twice the game's pace,
// tests each step's segment against the level, leaves a trail of particles
// behind it, and launches its impact shot (an explosion, which does the
// damage) where it hits something or comes down to the ground.
//
// Parameters (from 0): model file, side ("enemy" for a computer's shot, any
// other word a player's), speed, damage, impact shot name, trail particle
// type, trail particle size and lifetime, trail interval in seconds (above
// 0), extra ray length (added to every step's test), and the launch sound
// last. What a rocket hits hears "shot" with the handles of the object that
// carries the script and of the object hit, and the damage.
//
// "s_rocket" (same parameters) is a homing rocket: it flies straight at its
// speed along its full launch direction and turns towards a target at most
// 3.5 radians a second. A player's rocket takes the nearest object in the
// 90-degree wedge ahead of it (within about 316 units) and keeps it while it
// stays in the wedge, nudging the other candidates upwards; a computer's
// rocket chases the player's vehicle from its launch. It bursts on a hit or
// after 100 units of travel. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "weapons/PShot.h"
#include "weapons/PShotLevel.h"

class CPRocketShot : public CPShot {
 public:
  // Half the downward acceleration of the arc (units per second squared).
  static constexpr float kHalfGravity = 4.9f;
  // Flight time runs at this multiple of the game's.
  static constexpr float kTimeScale = 2.0f;
  // Trail particles of one update at most, as a particle system emits.
  static constexpr int kMaxTrailPerUpdate = 1000;

  explicit CPRocketShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  // The arc starts at the position, its heading (x, y) of the direction, its
  // elevation the direction's z in radians; a value of 0 or more is the
  // damage of this flight, else the damage parameter.
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override { return {m_impactName}; }

  // The point of the arc at a flight time.
  PVector3 ArcPoint(float time) const;
  float GetFlightTime() const { return m_flightTime; }
  float GetDamage() const { return m_damage; }
  float GetSpeed() const { return m_speed; }
  float GetTravelled() const { return m_travelled; }
  bool IsPlayerShot() const { return m_playerShot; }
  const std::string& GetImpactName() const { return m_impactName; }
  // The height at which the arc ends: the ground at 0, or the launch height
  // when that lies lower.
  float GetFloor() const { return m_floor; }

 protected:
  EShotRayTargets RayTargets() const;
  // Resets the flight and takes the launch value as damage when not negative.
  void ResetFlight(float value);
  // Tells the script of what the ray hit ("shot") about the hit and may set
  // an animated enemy there to burst into gibs.
  void ReportHit(const CPRay& ray) const;
  // True when the impact shot was launched.
  bool LaunchImpact(const PVector3& position, const PVector3& direction) const;
  // One trail particle at the point.
  void EmitTrail(const PVector3& position) const;
  // The trail particles due by the flight time, one an interval, each where
  // `placeAt` puts its trail time; at most kMaxTrailPerUpdate, past which the
  // rest of a long frame's trail is dropped. Made for each caller's own
  // lambda, so that no update allocates a holder for it.
  template <class PlaceAt>
  void EmitDueTrail(const PlaceAt& placeAt);
  void CopyParametersTo(CPRocketShot& clone) const;

  float m_speed = 0;
  float m_damage = 0;
  float m_travelled = 0;
  std::string m_impactName;
  bool m_playerShot = true;
  std::string m_trailType;
  float m_trailSize = 0;
  float m_trailLifetime = 0;
  float m_flightTime = 0;
  float m_extraRayLength = 0;
  float m_trailInterval = 1;
  float m_verticalSpeed = 0;
  float m_horizontalSpeed = 0;
  float m_trailTime = 0;
  // The damage parameter; m_damage is that of the current flight.
  float m_damageParameter = 0;
  float m_floor = 0;
};

class CPSRocketShot : public CPRocketShot {
 public:
  // Past this travel a homing rocket bursts where it is.
  static constexpr float kRange = 100;
  // Candidates at this squared distance or farther are not taken.
  static constexpr float kTargetReachSq = 100000;
  // The fastest turn, radians per second.
  static constexpr float kTurnRate = 3.5f;
  // Upward impulse on every wedge candidate that is not the target.
  static constexpr float kNudge = 2.0f;

  explicit CPSRocketShot(const std::string& prototypeName) : CPRocketShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  // Flies along the direction made unit length; the damage as the rocket's.
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;

  CPGameObject* GetTarget() const { return m_target.Get(); }

 private:
  // A player's rocket picks its target among the wedge ahead.
  void ChooseTarget();
  // True when it turned: its direction changed.
  bool TurnTowardsTarget();
  // The impact at the current position; the flight ends. True when the
  // impact shot was launched.
  bool Burst();

  CPSmartPtr<CPGameObject> m_target;
  // The wedge's candidates, refilled each update into the room the list
  // keeps, so that an update finding some does not allocate a list anew.
  std::vector<CPGameObject*> m_candidates;
};
