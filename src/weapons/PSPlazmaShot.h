// The plasma ball ("s_plazma" in "Data\weapons.dat"): a glowing quad that
// always faces the viewer, with a point light, flying straight at its speed.
// It tests each step's segment against the level; what it hits is pushed,
// damaged, and the impact shot is launched there along the face that was
// hit. A ball that hits nothing bursts (its impact shot, pointing up) once it
// has flown 150 units.
//
// Parameters (from 0): side ("enemy" for a computer's shot, any other word a
// player's), speed, damage, quad half size, texture, effect,
// material order number, light red, green and blue, light range,
// light linear attenuation, impact shot name, and the launch sound last.
// Main thread only.
// The limits of each number: docs/weapons.md.
#pragma once

#include <string>
#include <vector>

#include "weapons/PShot.h"

class CPRenderObject;

class CPSPlazmaShot : public CPShot {
 public:
  // Past this travel a ball that hit nothing bursts.
  static constexpr float kRange = 150;
  // The push on what it hits, along its flight.
  static constexpr float kImpulse = 50;

  explicit CPSPlazmaShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  // Flies from the position along the direction made unit length.
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override { return {m_impactName}; }

  const PVector3& GetBallPosition() const { return m_launchPosition; }
  float GetTravelled() const { return m_travelled; }
  float GetDamage() const { return m_damage; }
  // The ball's quad, in world space.
  CPRenderObject* GetQuad() const;
  // The light that moves with the ball.
  CPGameObject* GetLight() const { return m_light.Get(); }

 private:
  // Lays the quad around the ball, across the flight and the line of sight.
  void RebuildQuad();
  void MakeQuad();
  void LaunchImpact(const PVector3& direction) const;

  float m_halfSize = 0;
  float m_speed = 0;
  float m_travelled = 0;
  bool m_playerShot = true;
  float m_damage = 0;
  std::string m_texture;
  std::string m_effect;
  int32_t m_order = 0;
  std::string m_impactName;
  CPSmartPtr<CPGameObject> m_light;
};
