// The player factory the game installs in the level: the player's car is a
// CPVehicle made from the car key's model, put in the physics world as the
// player's car, with its ground shadow; the level steps and draws it.
#pragma once

#include <string>

#include "level/PLevel.h"

class CPVehiclePlayerFactory : public CPPlayerFactory {
 public:
  // Loads the model, copies it into a new vehicle, places and activates it,
  // registers and attaches it in the physics world and makes it the player's
  // car, then sends "player_car" with its handle to the group
  // "action_listener". Null when the model cannot be loaded.
  CPGameObject* Create(const std::string& key, const std::string& model, const PVector3& position,
                       const PQuaternion& orientation) override;
  // The same for a computer car: its flags, a computer car's driving model
  // and sounds; it sends "opponent_car" with its handle to the group
  // "level".
  CPGameObject* CreateOpponent(const std::string& key, const std::string& model,
                               const PVector3& position, const PQuaternion& orientation,
                               int32_t flags) override;
  void Update(CPGameObject& player) override;
  // With the level's view camera, the shadow laid on the physics terrain.
  void Draw(CPGameObject& player, CPRenderBlock& block) override;
  float GetSpeed(const CPGameObject& player) const override;
  void TakeBonus(CPGameObject& player) override;
  // The vehicle's UpdateWeapon.
  void SetWeaponPos(CPGameObject& player, const PVector3& aim, CPGameObject* target) override;
};

// The current level's player vehicle's forward vector (its velocity along the
// body) for the renderer's motion blur; false without a level or a vehicle.
bool PlayerCarForward(PVector4* forward);
