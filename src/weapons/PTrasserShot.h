// The tracer ("trasser" in "Data\weapons.dat"): a textured streak that flies
// straight at its speed, tests the segment it covers each frame against the
// level, pushes and damages the first thing in its way and launches its
// impact shot there, then fades by letting its tail catch up with its head.
// The streak is one camera-facing quad from tail to head, in world space.
//
// Parameters (from 0): side ("enemy" for a computer's shot, any other word a
// player's), speed (units per second), damage, trail half width,
// texture, effect, material order number, impact shot name, impulse factor,
// and the launch sound last. A player's tracer passes through the player's
// own car; a computer's can hit it. Main thread only.
// The limits of each number: docs/weapons.md.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "weapons/PShot.h"
#include "weapons/PShotLevel.h"

class CPRenderObject;

class CPTrasserShot : public CPShot {
 public:
  // Beyond this distance from its launch a tracer that hit nothing stops.
  static constexpr float kRange = 150;
  // The tail moves at this share of the head's speed.
  static constexpr float kTailShare = 0.2f;

  explicit CPTrasserShot(const std::string& prototypeName);

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  // Head and tail at the position, flying along the direction made unit
  // length; a value of 0 or more is the damage of this flight, else the
  // damage parameter.
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override { return {m_impactName}; }

  enum EState { kFlying = 0, kFading = 1 };
  EState GetState() const { return m_state; }
  const PVector3& GetHead() const { return m_launchPosition; }
  const PVector3& GetTail() const { return m_tail; }
  float GetHeadTravelled() const { return m_headTravelled; }
  float GetTailTravelled() const { return m_tailTravelled; }
  float GetFadeLength() const { return m_fadeLength; }
  float GetSpeed() const { return m_speed; }
  float GetDamage() const { return m_damage; }
  bool IsPlayerShot() const { return m_playerShot; }
  const std::string& GetImpactName() const { return m_impactName; }
  // The streak's four corners: 0 and 3 at the tail, 1 and 2 at the head.
  CPRenderObject* GetStreak() const;

 protected:
  // Reads the tracer's parameters and makes its streak; a list without the
  // impulse factor (the lightning's) leaves it 0.
  bool ReadParams(CPShotParamReader& params, bool withImpulse);
  // Lays the streak from tail to head, facing the viewer, with the head's
  // texture coordinate.
  void RebuildStreak();
  void LaunchImpact(const PVector3& direction) const;
  float StepLength() const;

  float m_speed = 0;
  float m_damage = 0;
  float m_headTravelled = 0;
  float m_tailTravelled = 0;
  float m_fadeLength = 0;
  std::string m_impactName;
  std::string m_texture;
  std::string m_effect;
  bool m_playerShot = true;
  int32_t m_order = 0;
  PVector3 m_tail;
  EState m_state = kFlying;
  float m_halfWidth = 0;
  float m_impulseFactor = 0;
  // The damage parameter; m_damage is that of the current flight.
  float m_damageParameter = 0;
  // The texture u of the head's corners: 1 in flight, the share of the
  // streak left while it fades.
  float m_headU = 1.0f;

  // Lets the tail catch up at its share of the speed; false once it has.
  bool Fade(float tailShare);
  void CopyParametersTo(CPTrasserShot& clone) const;

 private:
  bool Fly(float step);
};
