// What a car's driving model and its vehicle read of, and ask of, the level
// they drive in. The level implements it; a car without a level has level
// number 0, no dust zones, no tunnels, it is not the level's player and
// nothing is reset. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Math3D.h"
#include "platform/physics/PhysicsKit.h"

class CPGameObject;

class IPCarLevel {
 public:
  virtual int32_t GetLevelNumber() const = 0;
  // Stretches of the track along x (start, end) where driven wheels raise dust.
  virtual const std::vector<PVector2>& GetDustZones() const = 0;
  // The tunnel bodies of the level's tree; 0 marks an empty slot. A wheel
  // sensor that meets one of them does not carry the wheel.
  virtual std::array<PBodyHandle, 4> GetTunnelBodies() const = 0;

  // The player's vehicle, or null.
  virtual CPGameObject* GetPlayerVehicle() const = 0;
  // The chase camera's mode (0 follows the player's car).
  virtual int32_t GetCameraMode() const = 0;
  // The chase camera starts over behind the player's car.
  virtual void ResetChaseCamera() = 0;
  // The opponents are placed anew.
  virtual void ResetOpponents() = 0;
  // The race runs: cars take pick-ups and meet obstacles only then.
  virtual bool IsRaceRunning() const = 0;

 protected:
  ~IPCarLevel() = default;
};
